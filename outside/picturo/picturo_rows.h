// Rows of Q15 samples between the pictures and the colour and scaling stages: unpacking from
// and packing into every format, and the colour stages between Y'CbCr and RGB rows.
//
// A Y'CbCr row holds Y' for every pixel and Cb, Cr for every pair (4:2:2, chroma sited on the
// even pixels); 4:2:0 pictures gain their in-between chroma lines on unpacking (chroma sited
// midway between two lines, 3:1 weights) and lose them on packing (the mean of the two lines).
// An RGB row holds R, G, B and alpha for every pixel. Rows are indexed by the picture's own x.
#pragma once

#include <cstddef>
#include <cstdint>

#include "outside/picturo/picturo_colour.h"
#include "outside/picturo/picturo_format.h"

namespace picturo {

struct Row {
    int16_t* ch[4];  // Y', Cb, Cr or R, G, B, A
};

// Elements of one channel buffer of a row of `width` pixels: the buffers run past the width so
// that unpacking whole pairs and six-pixel groups needs no edge cases.
inline size_t RowChannelSize(int32_t width) { return size_t(width) + 64; }

// Pixels [x0, x1) of line y (x0 even; v210: a multiple of 6); chroma of pairs x0/2 .. (x1-1)/2.
// `own_chroma`: 4:2:0 lines take their chroma line as it is, for a 4:2:0 destination of the
// same height, which gets it back unchanged as the mean of two equal lines.
void UnpackRow(const Picture& p, int y, int x0, int x1, const Row& out, bool own_chroma = false);
// Writes pixels [x0, x1) of line y (x0 even; v210: a multiple of 6, and x1 too unless it is
// the width; the last group repeats the last pixel). `chroma` gives Cb, Cr (4:2:0: of the
// chroma line y / 2, or NULL on lines that write no chroma).
void PackRow(const Row& luma, const Row* chroma, const Picture& p, int y, int x0, int x1);

// Odd pixels take the mean of the chroma on either side (the last one repeats its left one).
void YuvToRgbRow(const Row& in, const Row& out, int x0, int x1, int32_t width, const YuvToRgbCoef& c);
// Chroma of each pair from its even pixel and both neighbours, weights 1, 2, 1.
void RgbToYuvRow(const Row& in, const Row& out, int x0, int x1, int32_t width, const RgbToYuvCoef& c);
void YuvToYuvRow(const Row& in, const Row& out, int32_t width, const YuvToYuvCoef& c);
// Chroma of pairs [k0, k1) of a 4:2:0 line from its two picture lines.
void AverageChroma(const Row& a, const Row& b, const Row& out, int k0, int k1);

}  // namespace picturo
