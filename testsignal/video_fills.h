// The synthetic video fills (all ones, ramp, counter), written straight into a packed frame:
// v210 lines of ceil(width / 48) x 128 bytes, or 2 bytes a pixel for UYVY and YUY2.
#pragma once

#include <cstdint>

typedef void (*VideoFillProc)(uint8_t* dst, int width, int height);

// Whether pattern id is one of the fills (4, 5, 6).
bool IsVideoFillPattern(int id);
// The fill of pattern id in fourcc; NULL for another pattern or a FOURCC the fills do not know.
VideoFillProc VideoFillFor(int id, uint32_t fourcc);
