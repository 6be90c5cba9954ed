#include "service/tests/service_fixture.h"

#include "outside/cardapi_sim/simcard_control.h"
#include "service/wire/object_names.h"

namespace svctest {

const GUID kCardA = {0x7A5E0001, 0x51C3, 0x4E2B, {0x8D, 0x10, 0x5E, 0x71, 0x3C, 0x00, 0xA0, 0x01}};
const GUID kCardB = {0x7A5E0001, 0x51C3, 0x4E2B, {0x8D, 0x10, 0x5E, 0x71, 0x3C, 0x00, 0xB0, 0x02}};

const char kDescription[] =
    "[library]\n"
    "capture_log = 1\n"
    "send_log = 1\n"
    "[card]\n"
    "card_type = 6\n"
    "serial = {7A5E0001-51C3-4E2B-8D10-5E713C00A001}\n"
    "device_path = \\\\?\\pci#ven_5143&dev_0006&subsys_00065143&rev_01#4&aa&0&0008#"
    "{8C3F2A61-4B7E-4D2A-9E15-3A6C0B7D52F1}\n"
    "[port]\ncapture = 1\nsignal = 25\n"
    "[port]\ncapture = 1\nsend = 3\nsignal = 17\n"
    "[port]\nsend = 3\n"
    "[port]\n"
    "[card]\n"
    "card_type = 0x402\n"
    "serial = {7A5E0001-51C3-4E2B-8D10-5E713C00B002}\n"
    "device_path = \\\\?\\pci#ven_5143&dev_0402&subsys_04025143&rev_02#4&bb&0&0010#"
    "{8C3F2A61-4B7E-4D2A-9E15-3A6C0B7D52F1}\n"
    "[port]\ncapture = 1\nsignal = 29\n"
    "[port]\nflags = 0x20000\nsend = 3\n";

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
