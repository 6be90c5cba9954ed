#include "decklink/tests/decklink_fixture.h"

namespace dlktest {

namespace {

const char kDescription[] =
    "[card]\n"
    "card_type = 6\n"
    "serial = {D1C40001-3A7B-4C2D-9E10-5F2A6B7C0A01}\n"
    "device_path = \\\\?\\pci#ven_5143&dev_0006&subsys_00065143&rev_01#4&d1&0&0008#"
    "{8C3F2A61-4B7E-4D2A-9E15-3A6C0B7D52F1}\n"
    "[port]\ncapture = 1\nsignal = 25\n"
    "[port]\ncapture = 1\nsend = 3\nsignal = 17\n"
    "[port]\nsend = 1\n"
    "[port]\nsend = 3\n"
    "[card]\n"
    "card_type = 0x402\n"
    "serial = {D1C40001-3A7B-4C2D-9E10-5F2A6B7C0B02}\n"
    "device_path = \\\\?\\pci#ven_5143&dev_0402&subsys_04025143&rev_02#4&d2&0&0010#"
    "{8C3F2A61-4B7E-4D2A-9E15-3A6C0B7D52F1}\n"
    "[port]\nflags = 0x20000\nsend = 3\n";

}  // namespace

const GUID kCardA = {0xD1C40001, 0x3A7B, 0x4C2D, {0x9E, 0x10, 0x5F, 0x2A, 0x6B, 0x7C, 0x0A, 0x01}};
const wchar_t kCardAText[] = L"{D1C40001-3A7B-4C2D-9E10-5F2A6B7C0A01}";

const char* DeckLinkServiceTest::Description() const { return kDescription; }

void DeckLinkServiceTest::SetUp() {
    m_service.reset(new qctest::CServiceInstall_t(Description()));
    ASSERT_TRUE(m_service->Start()) << "the service did not become ready";
    ASSERT_EQ(RunRegsvr32(false), 0u);
}

void DeckLinkServiceTest::TearDown() {
    RunRegsvr32(true);
    m_service.reset();
}

}  // namespace dlktest
