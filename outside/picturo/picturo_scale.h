// Separable resampling of Q15 rows: a tent filter as wide as the larger of one source sample
// and one destination sample, so it is plain bilinear interpolation when enlarging and a
// proper area filter when reducing. Samples are centred (pixel i at i + 0.5); the picture's
// edge samples repeat outward. Weights are Q14 and sum to 16384.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picturo {

struct Filter {
    int32_t count;     // output samples
    int32_t taps;      // weights per output sample
    int32_t* start;    // first source sample of each output
    int16_t* weights;  // count x taps
};

// Taps of the filter from `src` to `dst` samples.
int32_t FilterTaps(int32_t src, int32_t dst);
// Output i is centred on source position i * scale + offset. Tables come from the caller
// (count starts, count x taps weights).
void BuildFilter(Filter* f, int32_t src, int32_t dst, double scale, double offset);
// The centre rule of luma samples (and of every RGB channel and every line).
void BuildLumaFilter(Filter* f, int32_t src, int32_t dst);
// Chroma sited on the even pixels of `src` and `dst` pixels of luma.
void BuildChromaFilter(Filter* f, int32_t src_pixels, int32_t dst_pixels);

void FilterRow(const int16_t* src, int16_t* dst, const Filter& f);
// Weighted sum of `taps` rows into dst, n samples.
void FilterLines(const int16_t* const* rows, const int16_t* weights, int taps, int16_t* dst, int n);

}  // namespace picturo
