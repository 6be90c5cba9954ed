// The card's video standards: one row each with its name, geometry, rate and scan, which every
// lookup of a standard reads, and the rule of which standards a card sends.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"

struct VIDEO_STANDARD_ROW {
    int id;
    const wchar_t* name;
    int width;
    int height;            // lines of the whole frame (both fields when interlaced)
    int rate_num;          // frame rate; an interlaced standard gives its frame rate too
    int rate_den;
    bool progressive;
};

// The row of a known id, else nullptr.
const VIDEO_STANDARD_ROW* FindVideoStandard(int id);

// Cards of type ZRAPI_LARGE_CARD_TYPE or more send the broadcast standards up to
// "2160P 60 DCI" and have the large write-data block; other cards send up to "1080P 60 DCI".
enum {
    ZRAPI_LARGE_CARD_TYPE = 1024,
    VIDEO_STANDARD_LAST_SMALL_SEND = 38,
    VIDEO_STANDARD_LAST_LARGE_SEND = 54,
};

inline int GetLastSendStandard(uint32_t card_type) {
    return int32_t(card_type) >= ZRAPI_LARGE_CARD_TYPE ? VIDEO_STANDARD_LAST_LARGE_SEND
                                                       : VIDEO_STANDARD_LAST_SMALL_SEND;
}
