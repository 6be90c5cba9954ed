// Which settings page a card gets and how a page's radio buttons stand for the port byte.
// Port-direction pages: pairs for ports 2, 3 and 4 (bits 0x02, 0x04, 0x08; saved with 0x10).
// Mode page: one pair, bit 0 set for output mode; it saves the whole byte as 0 or 1.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"

enum PAGE_KIND { PAGE_NONE, PAGE_PORT_DIRECTIONS_6, PAGE_MODE, PAGE_PORT_DIRECTIONS_406 };

struct PAGE_LAYOUT {
    PAGE_KIND kind;
    int dialog;         // resource id
    int pairs;          // radio pairs, each In (or input mode) first
    int radios[3][2];   // control ids: [pair][0 in, 1 out]
};

enum { PAGE_MAX_PAIRS = 3 };

// The page of a card: by card type, and for the mode page only from firmware build 24.03.22
// (the bytes 2060 to 2063 read as a little-endian value of at least 0x24032200).
const PAGE_LAYOUT* PageForCard(const ZRAPI_CARD_INFO& info);
// out[i]: pair i shows Out (or output mode).
void PortStates(const PAGE_LAYOUT& page, uint8_t port_config, bool out[PAGE_MAX_PAIRS]);
uint8_t PortByte(const PAGE_LAYOUT& page, const bool out[PAGE_MAX_PAIRS]);
