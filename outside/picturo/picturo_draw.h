// Drawing into pictures: constant fills of rectangles, colour bars, rectangle copies and
// alpha blends. Rectangles are left, right, top, bottom with right and bottom excluded.
//
// Chroma follows its siting: a chroma sample belongs to the pixel it is sited on (the even
// pixel of a pair; in 4:2:0 the even line of a pair of lines), so a rectangle with an odd
// edge writes the luma of its edge pixel and leaves the chroma that pixel shares with the one
// outside.
#pragma once

#include <cstdint>

#include "outside/picturo/picturo_colour.h"
#include "outside/picturo/picturo_format.h"

namespace picturo {

struct Rect {
    int32_t left, right, top, bottom;
};

// The rectangle cut to the picture; false when nothing of it is left.
bool ClipRect(Rect* r, int32_t width, int32_t height);

void FillRect(const Picture& p, const Rect& r, const Colour& c, int alpha);

enum class Bars { Full, Percent75, Smpte };
void DrawBars(const Picture& p, Bars kind);

// Copies copy_w x copy_h pixels from (sx, sy) of src to (dx, dy) of dst, both of one format,
// cut to both pictures. Result 0 or a negative picturo result.
int32_t CopyRect(const Picture& src, int32_t sx, int32_t sy, const Picture& dst, int32_t dx, int32_t dy,
                 int32_t copy_w, int32_t copy_h);

// Blends straight-alpha BGRA pixels over BGRA pixels: w x h pixels from `over` (stride
// over_stride) onto `frame`. The frame's alpha becomes that of the two layered.
void BlendBgra(const uint8_t* over, intptr_t over_stride, uint8_t* frame, intptr_t frame_stride, int32_t w,
               int32_t h);

}  // namespace picturo
