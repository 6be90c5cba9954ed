// DeckLink display modes and the card's video standards: the map between the two, the texts
// of display modes and pixel formats for log lines, and the lookups the output engine uses.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"
#include "cardapi/zrapi_records.h"

class CZROutputMode;

// The standard of a display mode in the map, 0 without one.
uint32_t DisplayModeStandard(BMDDisplayMode mode);
// A new mode object for the first display mode (in mode order) of a video standard, or NULL.
CZROutputMode* CreateOutputModeByVideoStandard(uint32_t video_standard);
// A new mode object for a display mode in the map, or NULL; the card is not asked.
CZROutputMode* CreateOutputModeByDisplayMode(BMDDisplayMode mode);
// The video standard of a display mode when the card can send it, else 0.
uint32_t DisplayModeToSendStandard(BMDDisplayMode mode, const ZRAPI_CARD_INFO* card);
// The enumerator name of a display mode and the short name of a pixel format; NULL without one.
const char* DisplayModeName(BMDDisplayMode mode);
const char* PixelFormatName(BMDPixelFormat format);
