/*
 * Runs the service program as an installed Windows service and watches it from outside, through
 * the output and exit codes of its switches, the registry, the ready event, its port, its log and
 * its crash folder. The tests build their own installation because they need states that a started
 * fixture has already passed, such as not installed, unable to start or facing a taken port. Work
 * that other processes finish in their own time is polled for with a limit.
 */
#include <winsock2.h>

#include <gtest/gtest.h>

#include "outside/cardapi_sim/simcard_control.h"
#include "service/tests/service_fixture.h"
#include "service/wire/object_names.h"
#include "tests/support/loopback.h"
#include "tests/support/registry_view.h"
#include "tests/support/sim_cards.h"
#include "tests/support/wait_until.h"

namespace svctest {
namespace {

const wchar_t kFiltersKey[] = L"SOFTWARE\\QuorinCard\\Filters";

// A filter module's registration in a view of the registry, waited for: regsvr32 runs on its own.
std::wstring RegisteredFilter(const wchar_t* module, REGSAM view) {
    std::wstring path;
    qctest::WaitUntil(
        [&] {
            path = qctest::RegistryText(HKEY_LOCAL_MACHINE, kFiltersKey, module, view);
            return !path.empty();
        },
        5000, 20);
    return path;
}

// FindFirstFileW gives the same invalid handle for a missing folder and for one without a match,
// so both count as having no dumps.
bool FolderHasDumps(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

// A named event goes away with its last handle, so after a stop the open itself fails and counts
// as not set. The zero timeout reads the state without waiting.
bool ReadyEventSet() {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_INIT_DONE, GUID(), 0, 0);
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    bool set = event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    if (event) CloseHandle(event);
    return set;
}

// The steps build on each other and must keep their order. Switches work in either case, as
// /INSTALL and /install show, but have to match as a whole, so /installx is not taken for an
// install.
TEST(ServiceLifecycleTest, SwitchesInstallStartStopAndUninstall) {
    qctest::CServiceInstall_t service(kDescription);
    qctest::CHILD_RESULT r = service.Switch("/INSTALL");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(r.output, "Install service QuorinCard Manage Service success \n");
    EXPECT_EQ(service.Switch("/install").exit_code, 0u) << "installing again refreshes the description";

    r = service.Switch("/installx");
    EXPECT_NE(r.exit_code, 0u) << "not a switch: the dispatcher path, which fails outside the service manager";
    EXPECT_EQ(r.output, "Register Service QuorinCard Manage Service Main Function Error \n");

    // The registrations of an earlier run.
    qctest::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kFiltersKey, L"ZRCardFilter.x64.dll", KEY_WOW64_64KEY);
    // Without these deletions RegisteredFilter could return a stale path at once instead of
    // waiting for the one this start writes.
    qctest::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kFiltersKey, L"ZRCardFilter.x86.dll", KEY_WOW64_32KEY);
    r = service.Switch("/start");
    EXPECT_EQ(r.output, "Start service QuorinCard Manage Service success \n");
    // Checked without polling: the start switch has to return only after the event is set.
    EXPECT_TRUE(ReadyEventSet());
    EXPECT_EQ(RegisteredFilter(L"ZRCardFilter.x64.dll", KEY_WOW64_64KEY), service.Folder() + L"\\ZRCardFilter.x64.dll")
        << "the 64-bit filter module beside it, through the 64-bit regsvr32";
    if (service.HasX86Filter()) {
        EXPECT_EQ(RegisteredFilter(L"ZRCardFilter.x86.dll", KEY_WOW64_32KEY), service.X86Filter())
            << "the 32-bit one, through the 32-bit regsvr32";
    }
    EXPECT_GE(service.Port(), 10033);
    DWORD crash = GetFileAttributesW((service.Folder() + L"\\Crash").c_str());
    EXPECT_TRUE(crash != INVALID_FILE_ATTRIBUTES && (crash & FILE_ATTRIBUTE_DIRECTORY)) << "the crash reporter's folder";

    r = service.Switch("/stop");
    EXPECT_EQ(r.output, "Stop service QuorinCard Manage Service success \n");
    EXPECT_TRUE(service.Stop());
    EXPECT_FALSE(ReadyEventSet());
    r = service.Switch("/uninstall");
    EXPECT_EQ(r.output, "Uninstall service QuorinCard Manage Service success \n");
    EXPECT_EQ(service.Switch("/uninstall").exit_code, 1u) << "nothing left to uninstall";
}

TEST(ServiceLifecycleTest, AFailedStartIsReportedByTheSwitchAndItsExitCode) {
    qctest::CServiceInstall_t service(kDescription);
    DeleteFileW((service.Folder() + L"\\simcard.ini").c_str());  // the card API cannot start
    EXPECT_EQ(service.Switch("/install").exit_code, 0u);
    qctest::CHILD_RESULT r = service.Switch("/start");
    // Installing does not need the card API, so the fault first shows at the start, and the switch
    // has to learn that outcome before it can return 1.
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.output, "Start service QuorinCard Manage Service failed \n");
    EXPECT_EQ(qctest::QueryServiceState(), DWORD(SERVICE_STOPPED));
}

TEST(ServiceLifecycleTest, ABusyFirstPortMovesTheServiceToTheNextFreeOne) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = qctest::LoopbackAddress(10033);
    // If the bind fails, another process has the port, so 10033 is busy either way and the test
    // stays valid; held only selects the message.
    bool held = bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;

    qctest::CServiceInstall_t service(kDescription);
    ASSERT_TRUE(service.Start());
    EXPECT_GT(service.Port(), 10033) << (held ? "10033 was held by this test" : "10033 was held by another process");
    closesocket(holder);
}

TEST(ServiceLifecycleTest, CardsSharingASerialDoNotShareNamedObjects) {
    // Both cards carry one serial and differ in their PCI data, so object names built from the
    // serial would collide. The first card keeps the serial and the second is skipped, as the log
    // line has to say.
    const std::string description = qctest::CSimCards_t()
        .Card(6, GUID()).Pci(0x0006, 1, "4&dd&0&0008")
        .Port().Capture(1).Signal(25)
        .Card(6, GUID()).Pci(0x0006, 1, "4&ee&0&0009")
        .Port().Capture(1).Signal(25)
        .Text();
    qctest::CServiceInstall_t service(description);
    ASSERT_TRUE(service.Start());
    qctest::CSvcTestClient_t client;
    ASSERT_TRUE(client.Connect(service.Port()));
    EXPECT_EQ(client.Request(NET_COMMAND_OPEN_CARD, GUID(), -1), ZR_OK) << "the first card of the serial serves it";
    EXPECT_EQ(client.Request(NET_COMMAND_GET_MEDIA_INFO, GUID(), 0), ZR_OK);
    EXPECT_NE(service.ReadCardLog().find("(card:1) serial also belongs to card 0, card skipped"), std::string::npos);
}

TEST(ServiceLifecycleTest, StoppingWhileRequestsArriveEndsCleanly) {
    qctest::CServiceInstall_t service(kDescription);
    ASSERT_TRUE(service.Start());
    // Each client begins a capture on port 0 and then sends 2000 requests with 200 ms for each.
    // Against a stopped service that could last 400 seconds, which is why the clients are killed
    // at the end and not waited for.
    std::wstring args = std::to_wstring(service.Port()) + L" " + GuidText(kCardA) + L" open capture 0 8 flood 0 2000";
    qctest::CChildProcess_t clients[3];
    for (auto& c : clients) ASSERT_TRUE(c.Start(qctest::BesideThisProgram(L"svc_client_tool.exe"), args));
    // The requests flood in once a client's capture has begun at the card.
    qctest::WaitUntil(
        [] {
            std::string status;
            return SimCardCommand(kCardA, "status", &status) == 0 && status.find("capturing=1") != std::string::npos;
        },
        10000, 20);
    EXPECT_TRUE(service.Stop());
    EXPECT_FALSE(FolderHasDumps(service.Folder() + L"\\Crash")) << "the service crashed while stopping";
    for (auto& c : clients) c.Kill();
}

}  // namespace
}  // namespace svctest
