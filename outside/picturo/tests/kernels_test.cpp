// The AVX2 paths give exactly the result of the plain code, for every width around their
// step sizes, for every colour and for scaled pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "outside/picturo/picturo_convert.h"
#include "outside/picturo/picturo_simd.h"

namespace {

using namespace picturo;

// The plane pointers refer to the vector's own storage, so a copy of this struct would still point
// into the original, and resizing bytes after Make would leave them dangling.
struct Buffer {
    std::vector<uint8_t> bytes;
    uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t strides[4] = {0, 0, 0, 0};
    Picture picture{};
};

void Make(Buffer* b, uint32_t fourcc, int w, int h, uint32_t seed) {
    // The result is used without a check, so the FOURCC must be one that FindFormat knows.
    const Format& f = *FindFormat(fourcc);
    size_t offsets[4] = {0, 0, 0, 0}, total = 0;
    for (int i = 0; i < PlaneCount(f); ++i) {
        // Eight extra bytes per line act as padding. They are part of the compared vector, so a
        // stray write there by one path shows as a difference.
        b->strides[i] = LineBytes(f, i, w) + 8;
        offsets[i] = total;
        total += size_t(b->strides[i]) * PlaneRows(f, i, h);
    }
    b->bytes.resize(total);
    std::mt19937 rng(seed);
    // Seed 0 means a picture of zeros instead of random bytes.
    for (uint8_t& v : b->bytes) v = uint8_t(seed ? rng() : 0);
    // Addresses are taken only after the resize, which may move the storage.
    for (int i = 0; i < PlaneCount(f); ++i) b->planes[i] = b->bytes.data() + offsets[i];
    ASSERT_EQ(MakePicture(&b->picture, b->planes, b->strides, fourcc, w, h), PICTURO_OK);
}

// The target starts as zeros for both paths, so the returned vectors, padding included, differ
// only through the conversion. The switch is global and ends up on, so callers must have found
// AVX2 first.
std::vector<uint8_t> ConvertWith(const Buffer& src, uint32_t to, int w, int h, bool simd, bool flip) {
    Buffer dst;
    Make(&dst, to, w, h, 0);
    SetSimdEnabled(simd);
    EXPECT_EQ(ConvertPicture(src.picture, dst.picture, flip), PICTURO_OK);
    SetSimdEnabled(true);
    return dst.bytes;
}

TEST(PicturoKernelTest, VectorPathsMatchThePlainCode) {
    if (!SimdEnabled()) GTEST_SKIP() << "no AVX2 on this machine";
    struct {
        uint32_t from, to;
    } pairs[] = {{FOURCC_UYVY, FOURCC_BGRA}, {FOURCC_BGRA, FOURCC_UYVY}, {FOURCC_ARGB, FOURCC_UYVY},
                 {FOURCC_RGBA, FOURCC_UYVY}, {FOURCC_BGRA, FOURCC_YUY2}, {FOURCC_ARGB, FOURCC_YUY2},
                 {FOURCC_RGBA, FOURCC_YUY2}, {FOURCC_V210, FOURCC_UYVY}, {FOURCC_UYVY, FOURCC_V210},
                 {FOURCC_NV12, FOURCC_UYVY}, {FOURCC_I420, FOURCC_UYVY}, {FOURCC_P010, FOURCC_UYVY},
                 {FOURCC_I422, FOURCC_UYVY}, {FOURCC_X010, FOURCC_UYVY}, {FOURCC_X210, FOURCC_UYVY}};
    std::vector<int> widths;
    // The unbroken run of widths gives each possible remainder after a vector step of up to 80
    // pixels, including lines too short for one step.
    for (int w = 1; w <= 80; ++w) widths.push_back(w);
    for (int w : {127, 128, 129, 719, 720, 1280, 1917, 1920}) widths.push_back(w);
    for (const auto& p : pairs)
        for (int w : widths)
            // Random bytes, and bytes of 0 and 255 only, which give the extreme sums and codes.
            for (bool extremes : {false, true}) {
                Buffer src;
                Make(&src, p.from, w, 3, uint32_t(w) * 7919u + p.from);
                // The lowest random bit picks the value, so the two extremes stay mixed at random.
                if (extremes)
                    for (uint8_t& v : src.bytes) v = v & 1 ? 255 : 0;
                for (bool flip : {false, true})
                    ASSERT_EQ(ConvertWith(src, p.to, w, 3, true, flip), ConvertWith(src, p.to, w, 3, false, flip))
                        << std::hex << p.from << " to " << p.to << std::dec << " width " << w
                        << (extremes ? " extremes" : "") << (flip ? " flipped" : "");
            }
}

// Roundings differ only where a sum meets a rounding step, which random lines seldom reach:
// a 4096 x 4096 picture holds every 24-bit colour once (every luma sum), in scrambled order
// (chroma sums of all kinds), with alpha varying.
TEST(PicturoKernelTest, EveryColourMatchesThePlainCode) {
    if (!SimdEnabled()) GTEST_SKIP() << "no AVX2 on this machine";
    const int side = 4096;
    Buffer src;
    Make(&src, FOURCC_BGRA, side, side, 0);
    for (int y = 0; y < side; ++y) {
        uint8_t* line = src.picture.Row(0, y);
        for (int x = 0; x < side; ++x) {
            // An odd factor is invertible modulo 2 to the 24th, and the index runs through exactly
            // that many values, so no colour repeats or is left out.
            const uint32_t colour = (uint32_t(y * side + x) * 0x9E3779B1u) & 0xFFFFFF;  // a bijection
            memcpy(line + 4 * x, &colour, 3);
            line[4 * x + 3] = uint8_t(x ^ y);
        }
    }
    // Equal sizes keep scaling out of the comparison.
    ASSERT_EQ(ConvertWith(src, FOURCC_UYVY, side, side, true, false),
              ConvertWith(src, FOURCC_UYVY, side, side, false, false));
}

TEST(PicturoKernelTest, ScaledPathsMatchThePlainCode) {
    if (!SimdEnabled()) GTEST_SKIP() << "no AVX2 on this machine";
    // The cases double the size, enlarge by 1.5, reduce from odd sizes, and grow by a single
    // pixel, where the filter position shifts slowly along the line.
    struct {
        uint32_t from, to;
        int sw, sh, dw, dh;
    } cases[] = {{FOURCC_UYVY, FOURCC_UYVY, 192, 108, 384, 216}, {FOURCC_BGRA, FOURCC_UYVY, 128, 72, 192, 108},
                 {FOURCC_V210, FOURCC_BGRA, 383, 215, 101, 51},  {FOURCC_I420, FOURCC_V210, 99, 33, 100, 34}};
    for (const auto& c : cases) {
        Buffer src;
        Make(&src, c.from, c.sw, c.sh, 99);
        ASSERT_EQ(ConvertWith(src, c.to, c.dw, c.dh, true, false), ConvertWith(src, c.to, c.dw, c.dh, false, false)) << c.sw;
    }
}

}  // namespace
