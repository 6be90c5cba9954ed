// The AVX2 paths give exactly the result of the plain code, for every width around their
// step sizes and for scaled pictures.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "outside/picturo/picturo_convert.h"
#include "outside/picturo/picturo_simd.h"

namespace {

using namespace picturo;

struct Buffer {
    std::vector<uint8_t> bytes;
    uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t strides[4] = {0, 0, 0, 0};
    Picture picture{};
};

void Make(Buffer* b, uint32_t fourcc, int w, int h, uint32_t seed) {
    const Format& f = *FindFormat(fourcc);
    size_t offsets[4] = {0, 0, 0, 0}, total = 0;
    for (int i = 0; i < PlaneCount(f); ++i) {
        b->strides[i] = LineBytes(f, i, w) + 8;
        offsets[i] = total;
        total += size_t(b->strides[i]) * PlaneRows(f, i, h);
    }
    b->bytes.resize(total);
    std::mt19937 rng(seed);
    for (uint8_t& v : b->bytes) v = uint8_t(seed ? rng() : 0);
    for (int i = 0; i < PlaneCount(f); ++i) b->planes[i] = b->bytes.data() + offsets[i];
    ASSERT_EQ(MakePicture(&b->picture, b->planes, b->strides, fourcc, w, h), PICTURO_OK);
}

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
    } pairs[] = {{FOURCC_UYVY, FOURCC_BGRA}, {FOURCC_BGRA, FOURCC_UYVY}, {FOURCC_V210, FOURCC_UYVY},
                 {FOURCC_UYVY, FOURCC_V210}, {FOURCC_NV12, FOURCC_UYVY}, {FOURCC_I420, FOURCC_UYVY},
                 {FOURCC_P010, FOURCC_UYVY}};
    std::vector<int> widths;
    for (int w = 1; w <= 80; ++w) widths.push_back(w);
    for (int w : {127, 128, 129, 719, 720, 1280, 1917, 1920}) widths.push_back(w);
    for (const auto& p : pairs)
        for (int w : widths) {
            Buffer src;
            Make(&src, p.from, w, 3, uint32_t(w) * 7919u + p.from);
            for (bool flip : {false, true})
                ASSERT_EQ(ConvertWith(src, p.to, w, 3, true, flip), ConvertWith(src, p.to, w, 3, false, flip))
                    << std::hex << p.from << " to " << p.to << std::dec << " width " << w;
        }
}

TEST(PicturoKernelTest, ScaledPathsMatchThePlainCode) {
    if (!SimdEnabled()) GTEST_SKIP() << "no AVX2 on this machine";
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
