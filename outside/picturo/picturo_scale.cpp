/*
 * Builds tables of start positions and Q14 weights in floating point, then applies them to rows in
 * integer arithmetic. The luma and chroma builders differ only in the counts and offset they hand
 * to BuildFilter. FilterRow walks a table along one row, while FilterLines blends whole rows with
 * a single set of weights. With two taps, AVX2 code may do a prefix first and the plain loop
 * carries on from the index it returns.
 */
#include "outside/picturo/picturo_scale.h"

#include <cmath>

#include "outside/picturo/picturo_simd.h"

namespace picturo {

namespace {

inline int ClampIndex(int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

}  // namespace

int32_t FilterTaps(int32_t src, int32_t dst) {
    // Source samples strictly inside the filter's support of 2 x radius.
    const double radius = src > dst ? double(src) / dst : 1.0;
    // The small subtraction keeps rounding noise from adding a tap: 1920 to 1280 has radius 1.5
    // and gets 3 taps.
    const int32_t taps = int32_t(std::ceil(2 * radius - 1e-9));
    return taps < src ? taps : src;
}

void BuildFilter(Filter* f, int32_t src, int32_t dst, double scale, double offset) {
    const double radius = scale > 1.0 ? scale : 1.0;
    f->count = dst;
    f->taps = FilterTaps(src, dst);
    for (int32_t i = 0; i < dst; ++i) {
        const double c = i * scale + offset;
        // lo is the first sample strictly inside the support; hi may sit on its edge, where the
        // weight is 0.
        const int lo = int(std::floor(c - radius)) + 1, hi = int(std::floor(c + radius));
        int start = ClampIndex(lo, src);
        // Keeps start + taps within the source, so the filter loops need no bounds checks.
        if (start > src - f->taps) start = src - f->taps;
        // Weight of source sample k, with the taps beyond either edge folded onto the edge.
        auto weight = [&](int k) {
            double w = 0;
            // Enlarging 2 to 4, output 0 has c = -0.25: samples -1 and 0 weigh 0.25 and 0.75, both
            // fold onto sample 0, and the weights become 16384 and 0.
            for (int j = lo; j <= hi; ++j)
                if (ClampIndex(j, src) == k) w += std::fmax(0.0, 1.0 - std::fabs(j - c) / radius);
            return w;
        };
        double sum = 0, best = -1;
        int largest = 0;
        for (int t = 0; t < f->taps; ++t) sum += weight(start + t);
        int16_t* w = f->weights + size_t(i) * f->taps;
        int total = 0;
        for (int t = 0; t < f->taps; ++t) {
            const double v = weight(start + t);
            w[t] = int16_t(std::lround(v / sum * 16384.0));
            total += w[t];
            if (v > best) best = v, largest = t;
        }
        // The largest weight absorbs the rounding error, so flat areas keep their exact value.
        // Three equal thirds round to 5461 each, 16383 in all, so one becomes 5462.
        w[largest] = int16_t(w[largest] + 16384 - total);
        f->start[i] = start;
    }
}

void BuildLumaFilter(Filter* f, int32_t src, int32_t dst) {
    const double scale = double(src) / dst;
    BuildFilter(f, src, dst, scale, 0.5 * scale - 0.5);
}

void BuildChromaFilter(Filter* f, int32_t src_pixels, int32_t dst_pixels) {
    const double scale = double(src_pixels) / dst_pixels;
    // Chroma k sits at pixel 2k, so the luma rule is applied at pixel 2i and halved: the scale
    // stays and the offset halves. Odd widths round up to a whole pair.
    BuildFilter(f, (src_pixels + 1) / 2, (dst_pixels + 1) / 2, scale, (0.5 * scale - 0.5) / 2);
}

void FilterRow(const int16_t* src, int16_t* dst, const Filter& f) {
    if (f.taps == 2) {
        const int32_t first = SimdEnabled() ? FilterRow2Avx2(src, dst, f.start, f.weights, f.count) : 0;
        const int16_t* w = f.weights + 2 * first;
        for (int32_t i = first; i < f.count; ++i, w += 2) {
            const int16_t* s = src + f.start[i];
            dst[i] = int16_t((w[0] * s[0] + w[1] * s[1] + 8192) >> 14);
        }
        return;
    }
    const int16_t* w = f.weights;
    for (int32_t i = 0; i < f.count; ++i, w += f.taps) {
        const int16_t* s = src + f.start[i];
        int acc = 8192;
        for (int t = 0; t < f.taps; ++t) acc += w[t] * s[t];
        dst[i] = int16_t(acc >> 14);
    }
}

void FilterLines(const int16_t* const* rows, const int16_t* w, int taps, int16_t* dst, int n) {
    if (taps == 2) {
        const int16_t *a = rows[0], *b = rows[1];
        const int first = SimdEnabled() ? FilterLines2Avx2(a, b, w[0], w[1], dst, n) : 0;
        for (int x = first; x < n; ++x) dst[x] = int16_t((w[0] * a[x] + w[1] * b[x] + 8192) >> 14);
        return;
    }
    for (int x = 0; x < n; ++x) {
        int acc = 8192;
        for (int t = 0; t < taps; ++t) acc += w[t] * rows[t][x];
        dst[x] = int16_t(acc >> 14);
    }
}

}  // namespace picturo
