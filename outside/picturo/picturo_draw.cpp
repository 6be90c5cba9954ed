/*
 * Paints and copies straight in picture memory. Fills and bars first turn their colour into the
 * picture's own codes, then go line by line through PaintLines, which calls PaintRun for a span of
 * pixels; Y'CbCr spans are written sample by sample through YuvSamples. CopyRect moves whole bytes
 * when the rectangle falls on group and line-pair borders in both pictures, and otherwise reads
 * and writes through YuvSamples. BlendBgra stands apart and works on plain BGRA rows. Nothing is
 * kept between calls.
 */
#include "outside/picturo/picturo_draw.h"

#include <cstring>

#include "cardapi/picturo.h"

namespace picturo {

namespace {

// v210 sample positions: word of the six-pixel group and bit offset.
struct At {
    uint8_t word, shift;
};
// Pixel 8 of a line is in group 1 (bytes 16..31) at index 2, so its luma is bits 20..29 of the
// word at byte 20.
const At kV210Luma[6] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
// First index is Cb or Cr, second the pair within the group: pair 4 is index 1 of group 1, with Cb
// in word 1 from bit 10 and Cr in word 2 from bit 0.
const At kV210Chroma[2][3] = {{{0, 0}, {1, 10}, {2, 20}}, {{0, 20}, {2, 0}, {3, 10}}};

// The samples of a Y'CbCr picture at their own depth. Chroma pair k of chroma line j, where j
// is the picture line for 4:2:2 and half of it for 4:2:0; c is 0 for Cb and 1 for Cr.
class YuvSamples {
public:
    // Keeps references, so the picture must outlive this object. The setters are const because
    // they change the memory the picture points to and not the object.
    explicit YuvSamples(const Picture& p) : m_p(p), m_f(*p.format) {}

    int Luma(int x, int y) const {
        switch (m_f.family) {
        // The order entries 0 and 2 are the byte offsets of the two lumas in a four-byte pair. In
        // UYVY pixel 5 is in pair 2 at order[2] = 3, which is byte 11.
        case Family::Packed422: return m_p.Row(0, y)[4 * (x / 2) + m_f.order[(x & 1) * 2]];
        case Family::V210: return GetV210(m_p.Row(0, y) + 16 * (x / 6), kV210Luma[x % 6]);
        default: return Get(m_p.Row(0, y), x);
        }
    }
    void SetLuma(int x, int y, int v) const {
        switch (m_f.family) {
        case Family::Packed422: m_p.Row(0, y)[4 * (x / 2) + m_f.order[(x & 1) * 2]] = uint8_t(v); return;
        case Family::V210: return SetV210(m_p.Row(0, y) + 16 * (x / 6), kV210Luma[x % 6], v);
        default: return Set(m_p.Row(0, y), x, v);
        }
    }
    int Chroma(int c, int k, int j) const {
        switch (m_f.family) {
        case Family::Packed422: return m_p.Row(0, j)[4 * k + m_f.order[1 + 2 * c]];
        case Family::V210: return GetV210(m_p.Row(0, j) + 16 * (k / 3), kV210Chroma[c][k % 3]);
        case Family::Planar: return Get(m_p.Row(1 + c, j), k);
        // Cb and Cr alternate in plane 1, and order[c] says which comes first: the Cr of pair 3 is
        // sample 7 in NV12 and sample 6 in NV21.
        default: return Get(m_p.Row(1, j), 2 * k + m_f.order[c]);
        }
    }
    void SetChroma(int c, int k, int j, int v) const {
        switch (m_f.family) {
        case Family::Packed422: m_p.Row(0, j)[4 * k + m_f.order[1 + 2 * c]] = uint8_t(v); return;
        case Family::V210: return SetV210(m_p.Row(0, j) + 16 * (k / 3), kV210Chroma[c][k % 3], v);
        case Family::Planar: return Set(m_p.Row(1 + c, j), k, v);
        default: return Set(m_p.Row(1, j), 2 * k + m_f.order[c], v);
        }
    }

private:
    static int GetV210(const uint8_t* group, At at) {
        uint32_t w;
        memcpy(&w, group + 4 * at.word, 4);
        return int((w >> at.shift) & 0x3FF);
    }
    static void SetV210(uint8_t* group, At at, int v) {
        uint32_t w;
        memcpy(&w, group + 4 * at.word, 4);
        // Clears the ten bits before setting them, so the other two samples of the word survive.
        // The value must fit in 10 bits, or it would spill into its neighbour.
        w = (w & ~(0x3FFu << at.shift)) | uint32_t(v) << at.shift;
        memcpy(group + 4 * at.word, &w, 4);
    }
    int Get(const uint8_t* row, int i) const {
        if (m_f.sample_bytes == 1) return row[i];
        uint16_t v;
        memcpy(&v, row + 2 * i, 2);
        // MSB-aligned samples are shifted down, so a stored 4096 at depth 10 reads as 64; for the
        // others the mask drops whatever lies above the sample's depth.
        return m_f.msb_aligned ? v >> (16 - m_f.depth) : v & ((1 << m_f.depth) - 1);
    }
    void Set(uint8_t* row, int i, int v) const {
        if (m_f.sample_bytes == 1) {
            row[i] = uint8_t(v);
            return;
        }
        const uint16_t w = uint16_t(m_f.msb_aligned ? v << (16 - m_f.depth) : v);
        memcpy(row + 2 * i, &w, 2);
    }

    const Picture& m_p;
    const Format& m_f;
};

// A colour in a picture's own code values.
struct Native {
    int yuv[3];
    uint8_t rgba[4];
};

// Both forms are filled whatever the format, and PaintRun picks the one it needs. The rgba bytes
// stay in R, G, B, A order here; the format's byte order is applied on writing.
Native NativeOf(const Picture& p, const Colour& c, int alpha) {
    Native n{};
    for (int i = 0; i < 3; ++i) {
        n.yuv[i] = c.Code(i, p.format->depth);
        n.rgba[i] = uint8_t(c.rgb8[i]);
    }
    n.rgba[3] = uint8_t(alpha);
    return n;
}

bool HasChroma(const Format& f, int y) { return !f.chroma_shift_y || !(y & 1); }

// Pixels [x0, x1) of line y: luma (or RGB) and, when asked, the chroma sited on them.
void PaintRun(const Picture& p, int y, int x0, int x1, const Native& n, bool luma, bool chroma) {
    const Format& f = *p.format;
    if (!IsYuv(f)) {
        // RGB has no chroma of its own, so a chroma-only pass has nothing to paint.
        if (!luma) return;
        uint8_t* row = p.Row(0, y);
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c) row[4 * x + f.order[c]] = n.rgba[c];
        return;
    }
    const YuvSamples s(p);
    if (luma)
        for (int x = x0; x < x1; ++x) s.SetLuma(x, y, n.yuv[0]);
    if (!chroma) return;
    const int j = y >> f.chroma_shift_y;
    // Rounding both ends up selects the pairs whose even pixel lies in [x0, x1). For pixels 3..7
    // (x0 = 3, x1 = 8) k runs over 2 and 3, sited on pixels 4 and 6; pair 1 is sited on pixel 2,
    // outside the run, and stays as it was.
    for (int k = (x0 + 1) / 2; k < (x1 + 1) / 2; ++k) {
        s.SetChroma(0, k, j, n.yuv[1]);
        s.SetChroma(1, k, j, n.yuv[2]);
    }
}

// Lines [top, bottom) painted by paint(y, luma, chroma). Whole-width lines are painted once
// and copied.
template <class F>
void PaintLines(const Picture& p, int top, int bottom, bool whole_width, F paint) {
    const Format& f = *p.format;
    if (top >= bottom) return;
    // Copying a whole line would overwrite pixels beside a narrower rectangle, so such lines are
    // painted one by one.
    if (!whole_width) {
        for (int y = top; y < bottom; ++y) paint(y, true, HasChroma(f, y));
        return;
    }
    paint(top, true, HasChroma(f, top));
    int chroma_from = HasChroma(f, top) ? top : -1;
    const int planes = PlaneCount(f), shift = f.chroma_shift_y;
    for (int y = top + 1; y < bottom; ++y) {
        memcpy(p.Row(0, y), p.Row(0, top), size_t(LineBytes(f, 0, p.width)));
        // With a single plane the copy above has already carried the chroma along.
        if (planes == 1 || !HasChroma(f, y)) continue;
        if (chroma_from < 0) {
            paint(y, false, true);
            chroma_from = y;
            continue;
        }
        for (int pl = 1; pl < planes; ++pl)
            memcpy(p.Row(pl, y >> shift), p.Row(pl, chroma_from >> shift), size_t(LineBytes(f, pl, p.width)));
    }
}

// A bar's colour: normalised R'G'B', or Y'CbCr codes at 10 bits for the colours that are not
// made from RGB (-I, +Q and the PLUGE levels).
struct BarColour {
    double r, g, b;
    // A negative y10 marks a colour given by r, g and b; DrawBars tests it to choose the
    // conversion.
    int y10, cb10, cr10;
};

constexpr BarColour Rgb(double r, double g, double b) { return {r, g, b, -1, 0, 0}; }
constexpr BarColour Yuv10(int y, int cb, int cr) { return {0, 0, 0, y, cb, cr}; }

// A band of lines [top_num / 12, bottom_num / 12) of the height with up to 12 bars; bar i
// spans columns [edge[i] * w / den, edge[i + 1] * w / den).
struct Band {
    int top_num, bottom_num, den, count;
    // Holds count + 1 entries, since the right edge of a bar is also the left edge of the next. In
    // the bands below the first is 0 and the last equals den, so the bars cover the full width.
    int edge[13];
    BarColour colour[12];
};

constexpr double k75 = 0.75;
// A macro because it has to expand to seven separate initialisers: white, yellow, cyan, green,
// magenta, red and blue at level a.
#define PICTURO_BARS(a) Rgb(a, a, a), Rgb(a, a, 0), Rgb(0, a, a), Rgb(0, a, 0), Rgb(a, 0, a), Rgb(a, 0, 0), Rgb(0, 0, a)

const Band kFullBars[] = {{0, 12, 8, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {PICTURO_BARS(1.0), Rgb(0, 0, 0)}}};
const Band k75Bars[] = {{0, 12, 8, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {PICTURO_BARS(k75), Rgb(0, 0, 0)}}};
// Seven 75 % bars over two thirds of the height, the reversed blue row, and -I, white, +Q,
// black and the PLUGE (black -/+ 4 % of the 876-code range: 29 and 99) in the last quarter.
const Band kSmpteBars[] = {
    {0, 8, 7, 7, {0, 1, 2, 3, 4, 5, 6, 7}, {PICTURO_BARS(k75)}},
    {8, 9, 7, 7, {0, 1, 2, 3, 4, 5, 6, 7},
     {Rgb(0, 0, k75), Rgb(0, 0, 0), Rgb(k75, 0, k75), Rgb(0, 0, 0), Rgb(0, k75, k75), Rgb(0, 0, 0),
      Rgb(k75, k75, k75)}},
    {9, 12, 84, 8, {0, 15, 30, 45, 60, 64, 68, 72, 84},
     {Yuv10(64, 624, 390), Rgb(1, 1, 1), Yuv10(64, 684, 591), Rgb(0, 0, 0), Yuv10(29, 512, 512), Rgb(0, 0, 0),
      Yuv10(99, 512, 512), Rgb(0, 0, 0)}},
};
#undef PICTURO_BARS

}  // namespace

// The rectangle is changed even when the result is false. One that starts at 800 in a picture 720
// wide has its right edge cut to 720, ends up with left past right and is refused.
bool ClipRect(Rect* r, int32_t width, int32_t height) {
    if (r->left < 0) r->left = 0;
    if (r->top < 0) r->top = 0;
    if (r->right > width) r->right = width;
    if (r->bottom > height) r->bottom = height;
    return r->left < r->right && r->top < r->bottom;
}

// Does no clipping, so the rectangle must already lie within the picture, as after ClipRect. Alpha
// reaches RGB pictures alone.
void FillRect(const Picture& p, const Rect& r, const Colour& c, int alpha) {
    const Native n = NativeOf(p, c, alpha);
    PaintLines(p, r.top, r.bottom, r.left == 0 && r.right == p.width,
               [&](int y, bool luma, bool chroma) { PaintRun(p, y, r.left, r.right, n, luma, chroma); });
}

void DrawBars(const Picture& p, Bars kind) {
    const Band* bands = kFullBars;
    int count = 1;
    if (kind == Bars::Percent75) bands = k75Bars;
    if (kind == Bars::Smpte) bands = kSmpteBars, count = 3;
    // The matrix follows the picture size, so one RGB bar gets different Y'CbCr codes in SD and
    // HD.
    const Matrix m = MatrixFor(p.width, p.height);
    const int64_t w = p.width, h = p.height;
    for (int b = 0; b < count; ++b) {
        const Band& band = bands[b];
        Native n[12];
        int edge[13];
        for (int i = 0; i < band.count; ++i) {
            const BarColour& bc = band.colour[i];
            const Colour c =
                bc.y10 < 0 ? ColourFromRgb(bc.r, bc.g, bc.b, m) : ColourFromYuv10(bc.y10, bc.cb10, bc.cr10, m);
            n[i] = NativeOf(p, c, 255);
        }
        // Neighbouring bars share one rounded edge, so there is no gap or overlap: at width 1920,
        // edge 15 of 84 falls on column 342 for both. In a very narrow picture a bar can be empty
        // and paints nothing.
        for (int i = 0; i <= band.count; ++i) edge[i] = int(band.edge[i] * w / band.den);
        PaintLines(p, int(band.top_num * h / 12), int(band.bottom_num * h / 12), true,
                   [&](int y, bool luma, bool chroma) {
                       for (int i = 0; i < band.count; ++i) PaintRun(p, y, edge[i], edge[i + 1], n[i], luma, chroma);
                   });
    }
}

int32_t CopyRect(const Picture& src, int32_t sx, int32_t sy, const Picture& dst, int32_t dx, int32_t dy,
                 int32_t copy_w, int32_t copy_h) {
    // Comparing pointers is enough, as FindFormat hands out entries of one table.
    if (src.format != dst.format) return PICTURO_E_FORMAT;
    if (copy_w < 0 || copy_h < 0) return PICTURO_E_SIZE;
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, w = copy_w, h = copy_h;
    // Moves both starts forward by the larger overhang, so that source and destination pixels stay
    // matched: starts -4 and 2 with size 10 become 0 and 6 with size 6.
    auto cut = [](int64_t* a, int64_t* b, int64_t* n) {
        const int64_t lead = *a < *b ? *a : *b;
        if (lead < 0) *a -= lead, *b -= lead, *n += lead;
    };
    cut(&x0, &x1, &w);
    cut(&y0, &y1, &h);
    auto fit = [](int64_t at, int64_t size, int64_t* n) {
        if (at + *n > size) *n = size - at;
    };
    fit(x0, src.width, &w), fit(x1, dst.width, &w), fit(y0, src.height, &h), fit(y1, dst.height, &h);
    // A start beyond the far edge leaves a size of zero or less; having nothing to copy counts as
    // success.
    if (w <= 0 || h <= 0) return PICTURO_OK;
    const Format& f = *src.format;
    const int g = GroupPixels(f), shift = f.chroma_shift_y;
    const bool at_right = x0 + w == src.width && x1 + w == dst.width;
    const bool at_bottom = y0 + h == src.height && y1 + h == dst.height;
    // A last, partly used group may be copied whole only where both pictures end, because
    // elsewhere its other samples belong to pixels outside the rectangle. A full v210 line of 1280
    // pixels leaves 2 over and passes by this rule.
    const bool bytes_x = x0 % g == 0 && x1 % g == 0 && (w % g == 0 || at_right);
    const bool bytes_y = !shift || (y0 % 2 == 0 && y1 % 2 == 0 && (h % 2 == 0 || at_bottom));
    // RGB pictures always come this way, having groups of one pixel and no chroma shift.
    if (bytes_x && bytes_y) {
        for (int pl = 0; pl < PlaneCount(f); ++pl) {
            const int s = pl == 0 ? 0 : shift;
            const int32_t from = LineBytes(f, pl, int32_t(x0)), to = LineBytes(f, pl, int32_t(x1));
            const size_t n = size_t(LineBytes(f, pl, int32_t(x0 + w)) - from);
            const int rows = int(((y0 + h + (1 << s) - 1) >> s) - (y0 >> s));
            for (int r = 0; r < rows; ++r)
                memmove(dst.Row(pl, int(y1 >> s) + r) + to, src.Row(pl, int(y0 >> s) + r) + from, n);
        }
        return PICTURO_OK;
    }
    // Sample by sample: luma of every pixel, chroma of the pairs (and lines) sited in the
    // rectangle, taken from the source pair (line) that holds the matching pixel.
    const YuvSamples in(src), out(dst);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) out.SetLuma(int(x1 + x), int(y1 + y), in.Luma(int(x0 + x), int(y0 + y)));
    for (int64_t y = y1; y < y1 + h; ++y) {
        if (!HasChroma(f, int(y))) continue;
        const int js = int((y - y1 + y0) >> shift), jd = int(y >> shift);
        for (int64_t k = (x1 + 1) / 2; k < (x1 + w + 1) / 2; ++k) {
            // Pixel 2 * k of the destination is traced back to its source pixel, then to that
            // pixel's pair. With x0 = 3 and x1 = 0, pair 2 is pixel 4, which comes from pixel 7
            // and so from pair 3.
            const int ks = int((2 * k - x1 + x0) / 2);
            for (int c = 0; c < 2; ++c) out.SetChroma(c, int(k), jd, in.Chroma(c, ks, js));
        }
    }
    return PICTURO_OK;
}

void BlendBgra(const uint8_t* over, intptr_t over_stride, uint8_t* frame, intptr_t frame_stride, int32_t w,
               int32_t h) {
    // Division by 255 rounded to nearest without a divide, for sums up to 255 * 255. Source 200 at
    // alpha 128 over 100 gives 25600 + 12700 = 38300, which becomes 150.
    auto div255 = [](int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = over + over_stride * y;
        uint8_t* d = frame + frame_stride * y;
        for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
            const int a = s[3], keep = 255 - a;
            d[0] = uint8_t(div255(s[0] * a + d[0] * keep));
            d[1] = uint8_t(div255(s[1] * a + d[1] * keep));
            d[2] = uint8_t(div255(s[2] * a + d[2] * keep));
            d[3] = uint8_t(div255(255 * a + d[3] * keep));
        }
    }
}

}  // namespace picturo
