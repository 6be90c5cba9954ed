#include <winsock2.h>

#include <gtest/gtest.h>

#include "service/tests/service_fixture.h"
#include "service/wire/object_names.h"

namespace svctest {
namespace {

bool ReadyEventSet() {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_INIT_DONE, GUID(), 0, 0);
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    bool set = event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    if (event) CloseHandle(event);
    return set;
}

TEST(ServiceLifecycleTest, SwitchesInstallStartStopAndUninstall) {
    qctest::CServiceInstall_t service(kDescription);
    qctest::CHILD_RESULT r = service.Switch("/INSTALL");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(r.output, "Install service QuorinCard Manage Service success \n");
    EXPECT_EQ(service.Switch("/install").exit_code, 0u) << "installing again refreshes the description";

    r = service.Switch("/installx");
    EXPECT_NE(r.exit_code, 0u) << "not a switch: the dispatcher path, which fails outside the service manager";
    EXPECT_EQ(r.output, "Register Service QuorinCard Manage Service Main Function Error \n");

    r = service.Switch("/start");
    EXPECT_EQ(r.output, "Start service QuorinCard Manage Service success \n");
    EXPECT_TRUE(ReadyEventSet());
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
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.output, "Start service QuorinCard Manage Service failed \n");
    EXPECT_EQ(qctest::QueryServiceState(), DWORD(SERVICE_STOPPED));
}

TEST(ServiceLifecycleTest, ABusyFirstPortMovesTheServiceToTheNextFreeOne) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(10033);
    bool held = bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;

    qctest::CServiceInstall_t service(kDescription);
    ASSERT_TRUE(service.Start());
    EXPECT_GT(service.Port(), 10033) << (held ? "10033 was held by this test" : "10033 was held by another process");
    closesocket(holder);
}

}  // namespace
}  // namespace svctest
