#include "outside/picturo/picturo_convert.h"

#include <cstring>

#include "cardapi/picturo.h"
#include "outside/picturo/picturo_memory.h"
#include "outside/picturo/picturo_rows.h"
#include "outside/picturo/picturo_scale.h"
#include "outside/picturo/picturo_simd.h"

namespace picturo {

namespace {

enum class Stage { None, YuvToRgb, RgbToYuv, YuvToYuv };

// What a conversion does between unpacking the source and packing the destination.
struct Plan {
    Picture src;
    Picture dst;
    Stage stage;
    const YuvToRgbCoef* yuv_to_rgb;
    const RgbToYuvCoef* rgb_to_yuv;
    YuvToYuvCoef yuv_to_yuv;
    bool dst420;
    bool own_chroma;  // 4:2:0 to 4:2:0 of one height: chroma lines pass as they are
};

Plan MakePlan(const Picture& src, const Picture& dst) {
    Plan p{};
    p.src = src;
    p.dst = dst;
    const Matrix ms = MatrixFor(src.width, src.height), md = MatrixFor(dst.width, dst.height);
    p.yuv_to_rgb = &YuvToRgbFor(ms);
    p.rgb_to_yuv = &RgbToYuvFor(md);
    const bool yuv_in = IsYuv(*src.format), yuv_out = IsYuv(*dst.format);
    if (yuv_in && !yuv_out)
        p.stage = Stage::YuvToRgb;
    else if (!yuv_in && yuv_out)
        p.stage = Stage::RgbToYuv;
    else if (yuv_in && ms != md)
        p.stage = Stage::YuvToYuv;
    else
        p.stage = Stage::None;
    if (p.stage == Stage::YuvToYuv) p.yuv_to_yuv = YuvToYuvFor(ms, md);
    p.dst420 = yuv_out && dst.format->chroma_shift_y;
    p.own_chroma = p.dst420 && yuv_in && src.format->chroma_shift_y && src.height == dst.height;
    return p;
}

// Four channel buffers of a row of `width` pixels taken from the scratch block.
Row TakeRow(Scratch& s, int32_t width) {
    Row r;
    for (int16_t*& c : r.ch) c = s.Take<int16_t>(RowChannelSize(width));
    return r;
}

size_t RowBytes(int32_t width) { return 4 * Scratch::Rounded(RowChannelSize(width) * sizeof(int16_t)); }

// Runs the colour stage over [x0, x1) of a row of `width` pixels; returns the row that holds
// the result (the input itself when there is nothing to do).
const Row& Colour(const Plan& p, const Row& in, const Row& out, int x0, int x1, int32_t width) {
    switch (p.stage) {
    case Stage::None: return in;
    case Stage::YuvToRgb: YuvToRgbRow(in, out, x0, x1, width, *p.yuv_to_rgb); return out;
    case Stage::RgbToYuv: RgbToYuvRow(in, out, x0, x1, width, *p.rgb_to_yuv); return out;
    case Stage::YuvToYuv: YuvToYuvRow(in, out, width, p.yuv_to_yuv); return out;
    }
    return in;
}

// Packs one or two finished lines; 4:2:0 destinations take the mean chroma of the pair.
void PackLines(const Plan& p, const Row* lines[2], int y, int count, const Row& mean) {
    const int32_t w = p.dst.width;
    if (!p.dst420) {
        for (int i = 0; i < count; ++i) PackRow(*lines[i], lines[i], p.dst, y + i, 0, w);
        return;
    }
    AverageChroma(*lines[0], *lines[count - 1], mean, 0, (w + 1) / 2);
    PackRow(*lines[0], &mean, p.dst, y, 0, w);
    if (count == 2) PackRow(*lines[1], nullptr, p.dst, y + 1, 0, w);
}

void CopyLines(const Picture& src, const Picture& dst) {
    for (int plane = 0; plane < PlaneCount(*src.format); ++plane) {
        const int32_t bytes = LineBytes(*src.format, plane, src.width);
        for (int y = 0; y < PlaneRows(*src.format, plane, src.height); ++y)
            memcpy(dst.Row(plane, y), src.Row(plane, y), size_t(bytes));
    }
}

struct SameSize {
    const Plan& p;
    Scratch& scratch;  // reserved for the work rows
    Row in{}, out[2]{}, mean{};

    // The work rows, taken on the first plain span: pictures whose lines a vector kernel
    // converts whole never touch them.
    void TakeRows() {
        in = TakeRow(scratch, p.src.width);
        for (Row& r : out) r = TakeRow(scratch, p.src.width);
        mean = TakeRow(scratch, p.src.width);
    }

    // The plain conversion of pixels [x0, x1) of line y into out[slot]; packs unless 4:2:0.
    const Row& Span(int y, int x0, int x1, int slot) {
        if (!in.ch[0]) TakeRows();
        const int32_t w = p.src.width;
        const int unit = GroupPixels(*p.src.format) > 2 ? GroupPixels(*p.src.format) : 2;
        const int ux0 = (x0 > 2 ? x0 - 2 : 0) / unit * unit, ux1 = x1 + 2 < w ? x1 + 2 : w;
        // Without a colour stage the line is unpacked straight into its own slot, since a
        // 4:2:0 destination holds two lines at once.
        const Row& unpacked = p.stage == Stage::None ? out[slot] : in;
        UnpackRow(p.src, y, ux0, ux1, unpacked, p.own_chroma);
        const Row& done = Colour(p, unpacked, out[slot], x0, x1, w);
        if (!p.dst420) PackRow(done, &done, p.dst, y, x0, x1);
        return done;
    }

    void Run() {
        const int32_t w = p.src.width, h = p.src.height;
        if (p.dst420) {
            for (int y = 0; y < h; y += 2) {
                const int count = y + 1 < h ? 2 : 1;
                const Row* lines[2];
                for (int i = 0; i < count; ++i) lines[i] = &Span(y + i, 0, w, i);
                PackLines(p, lines, y, count, mean);
            }
            return;
        }
        const RowKernel kernel = FindRowKernel(p.src.format->fourcc, p.dst.format->fourcc);
        const KernelArgs args{p.yuv_to_rgb, p.rgb_to_yuv};
        for (int y = 0; y < h; ++y) {
            int begin = 0, end = 0;
            if (kernel) kernel(p.src, y, p.dst, y, args, &begin, &end);
            if (begin >= end) {
                Span(y, 0, w, 0);
                continue;
            }
            if (begin > 0) Span(y, 0, begin, 0);
            if (end < w) Span(y, end, w, 0);
        }
    }
};

int32_t ConvertSameSize(const Plan& p) {
    if (p.src.format == p.dst.format) {
        CopyLines(p.src, p.dst);
        return PICTURO_OK;
    }
    Scratch s;
    if (!s.Reserve(5 * RowBytes(p.src.width))) return PICTURO_E_MEMORY;
    SameSize run{p, s};
    run.Run();
    return PICTURO_OK;
}

// Channels of a row and their sample counts for `width` pixels.
int ChannelCount(const Format& f) { return IsYuv(f) ? 3 : 4; }
int32_t ChannelSamples(const Format& f, int c, int32_t width) { return IsYuv(f) && c > 0 ? (width + 1) / 2 : width; }

struct Scaled {
    const Plan& p;
    Filter luma, chroma, lines;
    bool scale_x;
    Row unpacked, vertical, out[2], mean;
    Row* ring;
    int32_t* ring_line;        // source line held by each ring slot, -1 for none
    const int16_t** line_ptr;  // per channel, the rows that one output line sums

    const Filter& FilterOf(int c) const { return IsYuv(*p.src.format) && c > 0 ? chroma : luma; }

    // Source line y, scaled across, in its ring slot.
    const Row& Across(int y) {
        const int slot = y % lines.taps;
        Row& r = ring[slot];
        if (ring_line[slot] == y) return r;
        ring_line[slot] = y;
        if (!scale_x) {
            UnpackRow(p.src, y, 0, p.src.width, r, p.own_chroma);
            return r;
        }
        UnpackRow(p.src, y, 0, p.src.width, unpacked, p.own_chroma);
        for (int c = 0; c < ChannelCount(*p.src.format); ++c) FilterRow(unpacked.ch[c], r.ch[c], FilterOf(c));
        return r;
    }

    const Row& Line(int j, int slot) {
        const int taps = lines.taps, first = lines.start[j];
        for (int t = 0; t < taps; ++t) {
            const Row& r = Across(first + t);
            for (int c = 0; c < 4; ++c) line_ptr[c * taps + t] = r.ch[c];
        }
        const int32_t w = p.dst.width;
        const Row& target = p.stage == Stage::None ? out[slot] : vertical;
        for (int c = 0; c < ChannelCount(*p.src.format); ++c)
            FilterLines(line_ptr + c * taps, lines.weights + size_t(j) * taps, taps, target.ch[c],
                        ChannelSamples(*p.src.format, c, w));
        return Colour(p, target, out[slot], 0, w, w);
    }

    void Run() {
        const int32_t h = p.dst.height;
        const int step = p.dst420 ? 2 : 1;
        for (int y = 0; y < h; y += step) {
            const int count = y + step <= h ? step : 1;
            const Row* done[2];
            for (int i = 0; i < count; ++i) done[i] = &Line(y + i, i);
            PackLines(p, done, y, count, mean);
        }
    }
};

int32_t ConvertScaled(const Plan& p) {
    const Picture &src = p.src, &dst = p.dst;
    const int32_t sw = src.width, dw = dst.width, sh = src.height, dh = dst.height;
    const int32_t wide = sw > dw ? sw : dw;
    const int32_t tx = FilterTaps(sw, dw), tc = FilterTaps((sw + 1) / 2, (dw + 1) / 2), ty = FilterTaps(sh, dh);
    size_t bytes = RowBytes(sw) + (4 + ty) * RowBytes(wide);
    bytes += Scratch::Rounded(sizeof(Row) * ty) + Scratch::Rounded(sizeof(int32_t) * ty) +
             Scratch::Rounded(sizeof(int16_t*) * 4 * ty);
    bytes += Scratch::Rounded(sizeof(int32_t) * dw) * 2 + Scratch::Rounded(sizeof(int32_t) * dh);
    bytes += Scratch::Rounded(sizeof(int16_t) * dw * tx) + Scratch::Rounded(sizeof(int16_t) * dw * tc) +
             Scratch::Rounded(sizeof(int16_t) * dh * ty);
    Scratch s;
    if (!s.Reserve(bytes)) return PICTURO_E_MEMORY;
    Scaled run{p, {}, {}, {}, sw != dw, TakeRow(s, sw), TakeRow(s, wide), {TakeRow(s, wide), TakeRow(s, wide)},
               TakeRow(s, wide), nullptr, nullptr, nullptr};
    run.luma.start = s.Take<int32_t>(dw);
    run.luma.weights = s.Take<int16_t>(size_t(dw) * tx);
    BuildLumaFilter(&run.luma, sw, dw);
    run.chroma.start = s.Take<int32_t>(dw);
    run.chroma.weights = s.Take<int16_t>(size_t(dw) * tc);
    BuildChromaFilter(&run.chroma, sw, dw);
    run.lines.start = s.Take<int32_t>(dh);
    run.lines.weights = s.Take<int16_t>(size_t(dh) * ty);
    BuildLumaFilter(&run.lines, sh, dh);
    run.ring = s.Take<Row>(ty);
    run.ring_line = s.Take<int32_t>(ty);
    run.line_ptr = s.Take<const int16_t*>(size_t(4) * ty);
    for (int i = 0; i < ty; ++i) {
        run.ring[i] = TakeRow(s, wide);
        run.ring_line[i] = -1;
    }
    run.Run();
    return PICTURO_OK;
}

}  // namespace

int32_t ConvertPicture(const Picture& src, const Picture& dst, bool flip) {
    Picture view = src;
    if (flip) FlipPicture(&view);
    const Plan plan = MakePlan(view, dst);
    if (src.width == dst.width && src.height == dst.height) return ConvertSameSize(plan);
    return ConvertScaled(plan);
}

}  // namespace picturo
