// The map between DeckLink display modes and the card's video standards, and the texts of
// display modes and pixel formats for log lines: plain tables that the device objects and the
// output engine both read.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"

// The standard of a display mode in the map, 0 without one.
uint32_t DisplayModeStandard(BMDDisplayMode mode);
// The first display mode (in mode order) of a video standard, bmdModeUnknown without one.
BMDDisplayMode StandardDisplayMode(uint32_t video_standard);
// The enumerator name of a display mode and the short name of a pixel format; NULL without one.
const char* DisplayModeName(BMDDisplayMode mode);
const char* PixelFormatName(BMDPixelFormat format);
