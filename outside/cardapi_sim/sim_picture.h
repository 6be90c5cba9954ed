// What a simulated capture delivers: colour bars in UYVY or v210 with the frame counter
// stamped into the first bytes, and audio blocks of a steady tone (simcard_share.h).
#pragma once

#include <cstdint>

#include "service/videostandard.h"

// Eight 75% colour bars over the whole frame; v210 when the layout is 10-bit, else UYVY.
void FillColourBars(uint8_t* frame, const FRAME_LAYOUT& layout);
// The counter and its complement in the first SIMCARD_STAMP_BYTES bytes.
void StampFrameCounter(uint8_t* frame, uint64_t counter);
// samples interleaved stereo 16-bit samples of the tone from absolute sample first on.
void FillTone(uint8_t* block, uint32_t samples, uint64_t first);
