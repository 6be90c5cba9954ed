/*
 * Holds the table of video standards and finds a row by its id. Broadcast ids double as positions
 * in the table, so they are reached by index, while the special ids at the end are found by a
 * scan. Compile-time checks guard the order that the index relies on. Rates are fractions, so
 * 29.97 is held exactly as 30000/1001, and the rows marked as not progressive give whole frames
 * per second: "1080I 50" has 25/1. The LinkB rows 20 to 22 carry the same size, rate and scan flag
 * as the interlaced rows 17 to 19.
 */
#include "common/videostandards.h"

namespace {

// Broadcast standards 1 to 70 in the card's order, then the three special ids.
constexpr VIDEO_STANDARD_ROW kStandards[] = {
    {1, L"486I 59.94", 720, 486, 30000, 1001, false},
    {2, L"576I 50", 720, 576, 25, 1, false},
    {3, L"1024 x 768 50P", 1024, 768, 50, 1, true},
    {4, L"1024 x 768 60P", 1024, 768, 60, 1, true},
    {5, L"1024 x 768 70P", 1024, 768, 70, 1, true},
    {6, L"1024 x 768 75P", 1024, 768, 75, 1, true},
    {7, L"720P 23.98", 1280, 720, 24000, 1001, true},
    {8, L"720P 24", 1280, 720, 24, 1, true},
    {9, L"720P 25", 1280, 720, 25, 1, true},
    {10, L"720P 29.97", 1280, 720, 30000, 1001, true},
    {11, L"720P 30", 1280, 720, 30, 1, true},
    {12, L"720P 50", 1280, 720, 50, 1, true},
    {13, L"720P 59.94", 1280, 720, 60000, 1001, true},
    {14, L"720P 60", 1280, 720, 60, 1, true},
    {15, L"1035I 59.94", 1920, 1035, 30000, 1001, false},
    {16, L"1035I 60", 1920, 1035, 30, 1, false},
    {17, L"1080I 50", 1920, 1080, 25, 1, false},
    {18, L"1080I 59.94", 1920, 1080, 30000, 1001, false},
    {19, L"1080I 60", 1920, 1080, 30, 1, false},
    {20, L"1080P 50 LinkB", 1920, 1080, 25, 1, false},
    {21, L"1080P 59.94 LinkB", 1920, 1080, 30000, 1001, false},
    {22, L"1080P 60 LinkB", 1920, 1080, 30, 1, false},
    {23, L"1080P 23.98", 1920, 1080, 24000, 1001, true},
    {24, L"1080P 24", 1920, 1080, 24, 1, true},
    {25, L"1080P 25", 1920, 1080, 25, 1, true},
    {26, L"1080P 29.97", 1920, 1080, 30000, 1001, true},
    {27, L"1080P 30", 1920, 1080, 30, 1, true},
    {28, L"1080P 50", 1920, 1080, 50, 1, true},
    {29, L"1080P 59.94", 1920, 1080, 60000, 1001, true},
    {30, L"1080P 60", 1920, 1080, 60, 1, true},
    {31, L"1080P 23.98 DCI", 2048, 1080, 24000, 1001, true},
    {32, L"1080P 24 DCI", 2048, 1080, 24, 1, true},
    {33, L"1080P 25 DCI", 2048, 1080, 25, 1, true},
    {34, L"1080P 29.97 DCI", 2048, 1080, 30000, 1001, true},
    {35, L"1080P 30 DCI", 2048, 1080, 30, 1, true},
    {36, L"1080P 50 DCI", 2048, 1080, 50, 1, true},
    {37, L"1080P 59.94 DCI", 2048, 1080, 60000, 1001, true},
    {38, L"1080P 60 DCI", 2048, 1080, 60, 1, true},
    {39, L"2160P 23.98", 3840, 2160, 24000, 1001, true},
    {40, L"2160P 24", 3840, 2160, 24, 1, true},
    {41, L"2160P 25", 3840, 2160, 25, 1, true},
    {42, L"2160P 29.97", 3840, 2160, 30000, 1001, true},
    {43, L"2160P 30", 3840, 2160, 30, 1, true},
    {44, L"2160P 50", 3840, 2160, 50, 1, true},
    {45, L"2160P 59.94", 3840, 2160, 60000, 1001, true},
    {46, L"2160P 60", 3840, 2160, 60, 1, true},
    {47, L"2160P 23.98 DCI", 4096, 2160, 24000, 1001, true},
    {48, L"2160P 24 DCI", 4096, 2160, 24, 1, true},
    {49, L"2160P 25 DCI", 4096, 2160, 25, 1, true},
    {50, L"2160P 29.97 DCI", 4096, 2160, 30000, 1001, true},
    {51, L"2160P 30 DCI", 4096, 2160, 30, 1, true},
    {52, L"2160P 50 DCI", 4096, 2160, 50, 1, true},
    {53, L"2160P 59.94 DCI", 4096, 2160, 60000, 1001, true},
    {54, L"2160P 60 DCI", 4096, 2160, 60, 1, true},
    {55, L"4320P 23.98", 7680, 4320, 24000, 1001, true},
    {56, L"4320P 24", 7680, 4320, 24, 1, true},
    {57, L"4320P 25", 7680, 4320, 25, 1, true},
    {58, L"4320P 29.97", 7680, 4320, 30000, 1001, true},
    {59, L"4320P 30", 7680, 4320, 30, 1, true},
    {60, L"4320P 50", 7680, 4320, 50, 1, true},
    {61, L"4320P 59.94", 7680, 4320, 60000, 1001, true},
    {62, L"4320P 60", 7680, 4320, 60, 1, true},
    {63, L"4320P 23.98 DCI", 8192, 4320, 24000, 1001, true},
    {64, L"4320P 24 DCI", 8192, 4320, 24, 1, true},
    {65, L"4320P 25 DCI", 8192, 4320, 25, 1, true},
    {66, L"4320P 29.97 DCI", 8192, 4320, 30000, 1001, true},
    {67, L"4320P 30 DCI", 8192, 4320, 30, 1, true},
    {68, L"4320P 50 DCI", 8192, 4320, 50, 1, true},
    {69, L"4320P 59.94 DCI", 8192, 4320, 60000, 1001, true},
    {70, L"4320P 60 DCI", 8192, 4320, 60, 1, true},
    {VIDEO_STANDARD_ASI, L"ASI", 720, 576, 25, 1, true},
    {VIDEO_STANDARD_NON_STANDARD, L"Non Standard", 0, 0, 0, 1, true},
    {VIDEO_STANDARD_800X600_P60, L"800x600 P60", 800, 600, 60, 1, true},
};

// Runs at compile time: the row at index i must have id i + 1, so index 0 holds id 1 and index 69
// holds id 70. A row inserted, removed or swapped among them stops the build instead of shifting
// the lookups after it.
constexpr bool BroadcastRowsInOrder() {
    for (int i = 0; i < VIDEO_STANDARD_BROADCAST_LAST; ++i) {
        if (kStandards[i].id != i + 1) return false;
    }
    return true;
}
// The row count must be 70 + 3 = 73. The ids of the last three rows are not compared here; the
// lookup finds them by value, so their order does not matter to it.
static_assert(sizeof(kStandards) / sizeof(kStandards[0]) == VIDEO_STANDARD_BROADCAST_LAST + 3 &&
                  BroadcastRowsInOrder(),
              "broadcast ids 1 to 70 in order, then ASI, Non Standard and 800x600 P60");

}  // namespace

// The returned row is part of the constant table: it stays valid for the whole run and is not to
// be freed. The Non Standard row is a found row too, with size 0 x 0 and rate 0/1, so a caller
// that divides by the width, height or rate_num must rule it out first. No row has a rate_den of
// 0.
const VIDEO_STANDARD_ROW* FindVideoStandard(int id) {
    // Id 29 gives index 28, "1080P 59.94". A special id has to lie outside 1 to 70, or this line
    // would answer with a broadcast row.
    if (id >= 1 && id <= VIDEO_STANDARD_BROADCAST_LAST) return &kStandards[id - 1];
    // Zero, negative and unknown ids also come here, match no row and end in nullptr.
    for (const VIDEO_STANDARD_ROW& row : kStandards) {
        if (row.id == id) return &row;
    }
    return nullptr;
}
