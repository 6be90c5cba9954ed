// The display-mode objects of the card's video standards and whether the card sends a mode.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"
#include "cardapi/zrapi_records.h"

class CZROutputMode;

// A new mode object for the first display mode (in mode order) of a video standard, or NULL.
CZROutputMode* CreateOutputModeByVideoStandard(uint32_t video_standard);
// A new mode object for a display mode in the map, or NULL; the card is not asked.
CZROutputMode* CreateOutputModeByDisplayMode(BMDDisplayMode mode);
// The video standard of a display mode when the card can send it, else 0.
uint32_t DisplayModeToSendStandard(BMDDisplayMode mode, const ZRAPI_CARD_INFO* card);
