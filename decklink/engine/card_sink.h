// ICardSink: the card side of an output engine: one send at a time, begun with the layout of its
// blocks, fed block by block whenever the card asks, and ended; and the card's clock. Its one
// real implementation is CCrossApiCardSink_t; the engine's tests give it a fake card.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DeckLinkAPI.h"
#include "cardapi/zrapi_records.h"
#include "service/videostandard.h"

class ICardSink {
public:
    virtual ~ICardSink() = default;
    // Begins a send of 8-bit UYVY blocks of layout; request is set each time the card wants the
    // next block. The card's result code, 0 when the send runs.
    virtual int32_t Begin(const FRAME_LAYOUT& layout, HANDLE request) = 0;
    // Hands one block to the card, which reads it before the call returns; 0 when it was taken.
    virtual int32_t SetData(const ZRAPI_SEND_DATA& block) = 0;
    // Ends the send begun last; nothing without one.
    virtual void End() = 0;
    // The card's clock in units of scale a second (scale > 0).
    virtual int64_t ClockNow(BMDTimeScale scale) = 0;
};
