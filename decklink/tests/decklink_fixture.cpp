/*
 * Installs the card service with simulated cards and registers the server before each test, then
 * undoes both in reverse order.
 */
#include "decklink/tests/decklink_fixture.h"

#include "tests/support/sim_cards.h"

namespace dlktest {

namespace {

// Built during dynamic initialisation; kCardA is defined further down but holds constants only, so
// it is ready by then.
const std::string kDescription = qctest::CSimCards_t()
    .Card(6, kCardA).Pci(0x0006, 1, "4&d1&0&0008")
    .Port().Capture(1).Signal(25)
    .Port().Capture(1).Send(3).Signal(17)
    .Port().Send(1)
    .Port().Send(3)
    .Card(0x402, "{D1C40001-3A7B-4C2D-9E10-5F2A6B7C0B02}").Pci(0x0402, 2, "4&d2&0&0010")
    .Port().Flags(0x20000).Send(3)
    .Text();

}  // namespace

const GUID kCardA = {0xD1C40001, 0x3A7B, 0x4C2D, {0x9E, 0x10, 0x5F, 0x2A, 0x6B, 0x7C, 0x0A, 0x01}};
const wchar_t kCardAText[] = L"{D1C40001-3A7B-4C2D-9E10-5F2A6B7C0A01}";

// The pointer stays valid because the string lives as long as the program.
const char* DeckLinkServiceTest::Description() const { return kDescription.c_str(); }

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
