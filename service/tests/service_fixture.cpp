/*
 * Gives each service test its own service over two simulated cards, a connected client, and ways
 * to run further client processes or command a card directly. SetUp starts the service before it
 * connects, since the client needs the port of a running one; TearDown destroys the install.
 */
#include "service/tests/service_fixture.h"

#include "outside/cardapi_sim/simcard_control.h"
#include "service/wire/object_names.h"
#include "tests/support/sim_cards.h"

namespace svctest {

const GUID kCardA = {0x7A5E0001, 0x51C3, 0x4E2B, {0x8D, 0x10, 0x5E, 0x71, 0x3C, 0x00, 0xA0, 0x01}};
const GUID kCardB = {0x7A5E0001, 0x51C3, 0x4E2B, {0x8D, 0x10, 0x5E, 0x71, 0x3C, 0x00, 0xB0, 0x02}};

// Ports count from 0 in the order of the Port calls after each Card, so the first one of kCardA,
// with signal 25, is the p0 that the capture tests look for.
const std::string kDescription = qctest::CSimCards_t()
    .Library("capture_log", 1)
    .Library("send_log", 1)
    .Card(6, kCardA).Pci(0x0006, 1, "4&aa&0&0008")
    .Port().Capture(1).Signal(25)
    .Port().Capture(1).Send(3).Signal(17)
    .Port().Send(3)
    .Port()
    .Card(0x402, kCardB).Pci(0x0402, 2, "4&bb&0&0010")
    .Port().Capture(1).Signal(29)
    .Port().Flags(0x20000).Send(3)
    .Text();

std::wstring GuidText(const GUID& guid) {
    ZR_WCHAR text[GUID_TEXT_CHARS + 1];
    FormatGuidText(text, guid);
    return text;
}

void ServiceTest::SetUp() {
    m_service.reset(new qctest::CServiceInstall_t(kDescription));
    ASSERT_TRUE(m_service->Start()) << "the service did not become ready";
    ASSERT_TRUE(m_client.Connect(m_service->Port()));
}

void ServiceTest::TearDown() { m_service.reset(); }

// Waits for the tool to end and returns what it printed. StartClient builds the same arguments but
// leaves the process running for the caller, who can kill it.
std::string ServiceTest::RunClient(const GUID& card, const std::wstring& commands, DWORD timeout_ms) {
    std::wstring args = std::to_wstring(m_service->Port()) + L" " + GuidText(card) + L" " + commands;
    return qctest::RunBesideTest(L"svc_client_tool.exe", args, timeout_ms).output;
}

bool ServiceTest::StartClient(qctest::CChildProcess_t& child, const GUID& card, const std::wstring& commands) {
    std::wstring args = std::to_wstring(m_service->Port()) + L" " + GuidText(card) + L" " + commands;
    return child.Start(qctest::BesideThisProgram(L"svc_client_tool.exe"), args);
}

int ServiceTest::CardControl(const GUID& card, const char* command, std::string* reply) {
    return SimCardCommand(card, command, reply);
}

}  // namespace svctest
