/*
 * Maps a card record to its page layout and converts between the port byte and the radio states.
 * PageForCard picks from a constant table, so its result stays valid and is not freed; PortStates
 * and PortByte then follow that layout.
 */
#include "tools/deviceset/port_pages.h"

namespace {

const uint8_t kPortBits[PAGE_MAX_PAIRS] = {0x02, 0x04, 0x08};
const uint8_t kDirectionsSaved = 0x10;
const uint32_t kFirstModeBuild = 0x24032200;

struct CARD_PAGE {
    uint32_t card_type;
    PAGE_LAYOUT layout;
};

const CARD_PAGE kPages[] = {
    {6, {PAGE_PORT_DIRECTIONS_6, 132, 3, {{1020, 1021}, {1022, 1023}, {1024, 1025}}}},
    {0x402, {PAGE_MODE, 131, 1, {{1016, 1017}, {0, 0}, {0, 0}}}},
    {0x406, {PAGE_PORT_DIRECTIONS_406, 130, 3, {{1010, 1011}, {1012, 1013}, {1014, 1015}}}},
};

// Sub version 0xFF with build {0x21, 0x03, 0x24} gives 0x240321FF, one below kFirstModeBuild.
uint32_t BuildValue(const ZRAPI_CARD_INFO& info) {
    return uint32_t(info.sub_version) | uint32_t(info.build[0]) << 8 | uint32_t(info.build[1]) << 16 |
           uint32_t(info.build[2]) << 24;
}

}  // namespace

const PAGE_LAYOUT* PageForCard(const ZRAPI_CARD_INFO& info) {
    for (const CARD_PAGE& p : kPages) {
        if (p.card_type != info.card_type) continue;
        if (p.layout.kind == PAGE_MODE && BuildValue(info) < kFirstModeBuild) return nullptr;
        return &p.layout;
    }
    return nullptr;
}

// On a directions page 0x1A gives {true, false, true}; pairs the page lacks come out false.
void PortStates(const PAGE_LAYOUT& page, uint8_t port_config, bool out[PAGE_MAX_PAIRS]) {
    for (int i = 0; i < PAGE_MAX_PAIRS; ++i) {
        const uint8_t bit = page.kind == PAGE_MODE ? 0x01 : kPortBits[i];
        out[i] = i < page.pairs && (port_config & bit) != 0;
    }
}

// Built from nothing, so other bits of the card's old byte are not carried over.
uint8_t PortByte(const PAGE_LAYOUT& page, const bool out[PAGE_MAX_PAIRS]) {
    if (page.kind == PAGE_MODE) return out[0] ? 1 : 0;
    uint8_t byte = kDirectionsSaved;
    for (int i = 0; i < page.pairs; ++i) byte |= out[i] ? kPortBits[i] : 0;
    return byte;
}
