/*
 * Holds what the cross-process tests share: a simulated card's description, a service that SetUp
 * installs with it and starts, and helpers that run the client program and read its output. The
 * service lives for one test, since TearDown drops it. A mark is an event whose name travels on
 * the client's command line, where the client opens it by that name.
 */
#include "outside/crossapi/tests/crossapi_fixture.h"

#include <sstream>

#include "outside/cardapi_sim/simcard_control.h"
#include "service/wire/object_names.h"
#include "tests/support/sim_cards.h"

namespace crosstest {

const GUID kCard = {0xC7055A71, 0x0006, 0x4C2E, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x01}};

namespace {

const std::string kDescription = qctest::CSimCards_t()
    .Library("capture_log", 1)
    .Library("send_log", 1)
    .Card(6, kCard).Pci(0x0006, 1, "4&c7&0&0008")
    .Port().Capture(1).Signal(25)
    .Port().Send(3)
    .Text();

}  // namespace

CMark_t::CMark_t() {
    static LONG counter = 0;
    // The process id keeps the names of two test processes apart, the counter those of two marks
    // in one process.
    m_name = L"qc_crossapi_mark_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(InterlockedIncrement(&counter));
    // Manual reset: a mark once set stays set, so a wait that begins later still succeeds.
    m_hEvent = CreateEventW(nullptr, TRUE, FALSE, m_name.c_str());
}

CMark_t::~CMark_t() {
    if (m_hEvent) CloseHandle(m_hEvent);
}

std::wstring GuidText(const GUID& guid) {
    ZR_WCHAR text[GUID_TEXT_CHARS + 1];
    FormatGuidText(text, guid);
    return text;
}

std::string Lines(const std::string& output, const std::string& prefix) {
    std::istringstream in(output);
    std::string line, found;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) found += line + "\n";
    }
    return found;
}

void CrossApiTest::SetUp() {
    m_service.reset(new qctest::CServiceInstall_t(kDescription));
    ASSERT_TRUE(m_service->Start()) << "the service did not become ready";
}

void CrossApiTest::TearDown() { m_service.reset(); }

std::string CrossApiTest::RunClient(const std::wstring& commands, DWORD timeout_ms) {
    return qctest::RunBesideTest(L"crossapi_client.exe", commands, timeout_ms).output;
}

bool CrossApiTest::StartClient(qctest::CChildProcess_t& child, const std::wstring& commands) {
    return child.Start(qctest::BesideThisProgram(L"crossapi_client.exe"), commands);
}

int CrossApiTest::CardControl(const char* command, std::string* reply) {
    return SimCardCommand(kCard, command, reply);
}

}  // namespace crosstest
