// The page each card gets, the radio states a byte shows and the byte a page saves.
#include <gtest/gtest.h>

#include "tools/deviceset/port_pages.h"

// Takes each case along the tool's own path: record to page, port byte to radio states, and those
// states back to the byte saved.
TEST(PortPagesTest, PageRadiosAndSavedByteByCard) {
    struct CASE {
        uint32_t card_type;
        uint8_t sub_version;
        uint8_t build[3];  // bytes 2061 to 2063
        uint8_t port_config;
        int dialog;         // 0: no page
        bool out[3];
        uint8_t saved;      // saving without changes
    };
    // Saving can change the byte without any click: 0x0E becomes 0x1E because direction pages add
    // 0x10, and 0x13 becomes 0x01 because the mode page keeps bit 0 alone. The 0x402 rows with
    // builds 24.03.22 and 24.03.21 lie on either side of the first build that has the page.
    const CASE kCases[] = {
        {6, 0, {0, 0, 0}, 0x1A, 132, {true, false, true}, 0x1A},
        {6, 0, {0, 0, 0}, 0x0E, 132, {true, true, true}, 0x1E},
        {0x406, 0, {0, 0, 0}, 0x00, 130, {false, false, false}, 0x10},
        {0x406, 0, {0, 0, 0}, 0x14, 130, {false, true, false}, 0x14},
        {0x402, 0, {0x22, 0x03, 0x24}, 0x13, 131, {true, false, false}, 0x01},
        {0x402, 0x7F, {0x01, 0x04, 0x24}, 0x12, 131, {false, false, false}, 0x00},
        {0x402, 0xFF, {0x21, 0x03, 0x24}, 0x13, 0, {}, 0},  // 24.03.21: older than the page
        {0x402, 0, {0x00, 0x00, 0x25}, 0x01, 131, {true, false, false}, 0x01},
        {3, 0, {0, 0, 0}, 0x1E, 0, {}, 0},
        {0x400, 0, {0, 0, 0}, 0x1E, 0, {}, 0},
    };
    for (const CASE& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.card_type << " byte " << int(c.port_config));
        ZRAPI_CARD_INFO info = {};
        info.card_type = c.card_type;
        info.sub_version = c.sub_version;
        for (int i = 0; i < 3; ++i) info.build[i] = c.build[i];
        const PAGE_LAYOUT* page = PageForCard(info);
        // A wrong page ends the whole test, since the checks below would compare against the wrong
        // layout.
        ASSERT_EQ(page ? page->dialog : 0, c.dialog);
        if (!page) continue;
        bool out[PAGE_MAX_PAIRS];
        PortStates(*page, c.port_config, out);
        for (int i = 0; i < PAGE_MAX_PAIRS; ++i) EXPECT_EQ(out[i], c.out[i]) << "pair " << i;
        EXPECT_EQ(PortByte(*page, out), c.saved);
    }
}
