// What the library tells from a card's record alone: the display name of its model and the
// video standards it can send (the simulated cards' rule, outside/cardapi_sim/simcard_caps.h).
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"

// A static text; "QuorinCard" for a model the library does not know.
const ZR_WCHAR* CardModelName(uint32_t card_type);
// The standards that the card sends, in id order, into ids (at most capacity of them); the
// number of them, 0 for a card without a send port.
uint32_t CardSendStandards(const ZRAPI_CARD_INFO& card, uint32_t* ids, uint32_t capacity);
bool CardCanSend(const ZRAPI_CARD_INFO& card, uint32_t video_standard);
