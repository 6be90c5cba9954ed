// AVX2 paths, chosen at run time. Each gives exactly the result of the plain code it stands
// for; the tests compare the two on random pictures.
#pragma once

#include <cstdint>

#include "outside/picturo/picturo_colour.h"
#include "outside/picturo/picturo_format.h"
#include "outside/picturo/picturo_rows.h"

namespace picturo {

// True when the processor and the system run AVX2 and the paths are not switched off.
bool SimdEnabled();
// Tests switch the paths off to run the plain code; switching on needs AVX2.
void SetSimdEnabled(bool on);

struct KernelArgs {
    const YuvToRgbCoef* yuv_to_rgb;
    const RgbToYuvCoef* rgb_to_yuv;
};

// Converts line ys of src into line yd of dst (same width) for the pixels [*begin, *end) that
// it chooses; the caller converts the rest of the line the plain way. The kernel writes only
// inside the destination line, and each byte it writes outside [begin, end) is written again
// by the plain conversion of the rest of the line.
using RowKernel = void (*)(const Picture& src, int ys, const Picture& dst, int yd, const KernelArgs& args,
                           int* begin, int* end);

// The kernel for a pair of FOURCCs, NULL when there is none or SIMD is off.
RowKernel FindRowKernel(uint32_t src_fourcc, uint32_t dst_fourcc);

// Row stages (picturo_rows_avx2.cpp): each does a prefix of [x0, x1) (or of the outputs) and
// returns where it stopped. Call them only when SimdEnabled().
int UnpackUyvyAvx2(const uint8_t* line, int x0, int x1, const Row& out);
int PackUyvyAvx2(const Row& luma, const Row& chroma, uint8_t* line, int x0, int x1);
int FilterRow2Avx2(const int16_t* src, int16_t* dst, const int32_t* start, const int16_t* weights, int count);
int FilterLines2Avx2(const int16_t* a, const int16_t* b, int wa, int wb, int16_t* dst, int n);

}  // namespace picturo
