// Refused calls write nothing; accepted ones write nothing outside the destination.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

#include "outside/picturo/tests/picturo_test_util.h"

namespace {

using picturo_test::Convert;
using picturo_test::TestPicture;

// Each of these serves both as source and as destination below.
const uint32_t kAllFormats[] = {FOURCC_UYVY, FOURCC_YUY2, FOURCC_V210, FOURCC_BGRA, FOURCC_ARGB,
                                FOURCC_RGBA, FOURCC_I420, FOURCC_I422, FOURCC_NV12, FOURCC_NV21,
                                FOURCC_P010, FOURCC_X010, FOURCC_X210, FOURCC_X012, FOURCC_X212};

// Formats taken only as conversion sources.
const uint32_t kSourceFormats[] = {FOURCC_GRAY, FOURCC_P411, FOURCC_RGB3, FOURCC_BGR3, FOURCC_R565, FOURCC_R555};

// Runs 21 sources against 15 destinations in four sizes, 1260 conversions. The sizes cover an
// unscaled odd width, a reduction, an enlargement, and a width of 130 that ends inside a v210
// group.
TEST(PicturoRefusalTest, EveryPairStaysInsideTheDestination) {
    struct {
        int sw, sh, dw, dh;
    } sizes[] = {{37, 7, 37, 7}, {37, 7, 13, 5}, {5, 3, 50, 9}, {130, 2, 130, 2}};
    std::vector<uint32_t> sources(std::begin(kAllFormats), std::end(kAllFormats));
    // The source-only formats join the sources but not the destinations, where a conversion into
    // them would be refused.
    sources.insert(sources.end(), std::begin(kSourceFormats), std::end(kSourceFormats));
    for (uint32_t from : sources)
        for (uint32_t to : kAllFormats)
            for (const auto& s : sizes) {
                TestPicture src(from, s.sw, s.sh), dst(to, s.dw, s.dh);
                // The seed depends only on the pair of formats, so a failing combination can be
                // run again with the same picture.
                src.FillRandom(from ^ to);
                const std::vector<uint8_t> source = src.Snapshot();
                // Bit 1 of the source width picks the flip: 37 and 5 have it clear, 130 has it
                // set, so only the last size is converted flipped.
                ASSERT_EQ(Convert(src, dst, (s.sw & 2) != 0), PICTURO_OK);
                ASSERT_TRUE(dst.GuardsIntact()) << std::hex << from << " to " << to << std::dec << " " << s.dw;
                // The snapshot spans the whole allocation, so this also catches writes to the
                // source's padding and guards.
                ASSERT_TRUE(src.Unchanged(source));
            }
}

// Each case spoils a call over the same three pictures, then both the result and the memory are
// checked. The pictures are never refilled, because no case may change them.
TEST(PicturoRefusalTest, OutOfRangeArgumentsAreRefusedAndWriteNothing) {
    TestPicture uyvy(FOURCC_UYVY, 64, 8), bgra(FOURCC_BGRA, 16, 4), i420(FOURCC_I420, 64, 8);
    uyvy.FillRandom(1);
    bgra.FillRandom(2);
    IPicturo2* pic = Picturo2_CreateInstance();
    ASSERT_NE(pic, nullptr);
    // Formats and sizes are passed apart from the pictures so that a case can claim something the
    // memory does not match. Null for the last two arguments means the destination picture's own
    // strides or planes.
    auto convert = [pic](const TestPicture& s, uint32_t sf, int sw, int sh, TestPicture& d, uint32_t df, int dw, int dh,
                         const int32_t* dst_strides = nullptr, uint8_t* const* dst_planes = nullptr) {
        return pic->ConvertPlanes(s.planes(), s.strides(), sf, sw, sh, dst_planes ? dst_planes : d.planes(),
                                  dst_strides ? dst_strides : d.strides(), df, dw, dh, 4, 0, 6, 1);
    };
    // Each array is one byte short in one place: 64 UYVY pixels need 128 bytes per line, and an
    // I420 chroma line of 64 pixels needs 32. The other I420 strides are just large enough, so the
    // Cb stride alone causes the refusal.
    const int32_t narrow[4] = {127, 0, 0, 0}, narrow_chroma[4] = {64, 31, 32, 0};
    // Luma and Cb are present and only Cr is missing, which requires the check to reach the last
    // plane the format uses.
    uint8_t* no_chroma[4] = {i420.planes()[0], i420.planes()[1], nullptr, nullptr};
    uint8_t* none[4] = {nullptr, nullptr, nullptr, nullptr};
    MediaSample good_bgra = bgra.Sample(), good_uyvy = uyvy.Sample(), bad = uyvy.Sample();
    // Clearing the FOURCC after Sample() leaves a record whose planes, strides and size are still
    // valid.
    bad.fourcc = 0;
    struct Case {
        const char* what;
        // The lambdas capture by reference, so the pictures, records and arrays above must stay
        // alive until the loop has run.
        std::function<int32_t()> call;
    } cases[] = {
        {"unknown source FOURCC", [&] { return convert(bgra, FOURCC_NONE, 16, 4, uyvy, FOURCC_UYVY, 64, 8); }},
        {"unknown destination FOURCC",
         [&] { return convert(bgra, FOURCC_BGRA, 16, 4, uyvy, ZrFourcc('r', '2', '1', '0'), 64, 8); }},
        {"zero width", [&] { return convert(bgra, FOURCC_BGRA, 0, 4, uyvy, FOURCC_UYVY, 64, 8); }},
        {"negative height", [&] { return convert(bgra, FOURCC_BGRA, 16, 4, uyvy, FOURCC_UYVY, 64, -8); }},
        {"too large", [&] { return convert(bgra, FOURCC_BGRA, 16, 4, uyvy, FOURCC_UYVY, 16385, 1); }},
        {"stride below the line", [&] { return convert(bgra, FOURCC_BGRA, 16, 4, uyvy, FOURCC_UYVY, 64, 8, narrow); }},
        {"chroma stride below the line",
         [&] { return convert(uyvy, FOURCC_UYVY, 64, 8, i420, FOURCC_I420, 64, 8, narrow_chroma); }},
        {"missing chroma plane",
         [&] { return convert(uyvy, FOURCC_UYVY, 64, 8, i420, FOURCC_I420, 64, 8, nullptr, no_chroma); }},
        {"missing plane", [&] { return convert(bgra, FOURCC_BGRA, 16, 4, uyvy, FOURCC_UYVY, 64, 8, nullptr, none); }},
        {"sample without FOURCC", [&] { return pic->ConvertSample(&good_bgra, &bad, 4, 0, 6, 0); }},
        {"no source sample", [&] { return pic->ConvertSampleEx(nullptr, &good_uyvy, 4, 0, 6, 0); }},
        {"blend into UYVY", [&] { return pic->BlendSample(&good_bgra, &good_uyvy, 0, 4, 0, 4, -1); }},
        {"inverted blend rectangle", [&] { return pic->BlendSample(&good_bgra, &good_bgra, 5, 4, 0, 4, -1); }},
        {"blend stride below the line",
         [&] { return Picturo2_CG_AlphaBlend(bgra.planes()[0], 60, 16, 4, 0, 0, uyvy.planes()[0], 256, 32, 8, 0, 4, 0, 4); }},
        {"blend offset outside the overlay",
         [&] { return Picturo2_CG_AlphaBlend(bgra.planes()[0], 64, 16, 4, 16, 0, uyvy.planes()[0], 256, 32, 8, 0, 4, 0, 4); }},
        {"fill colour out of range", [&] { return Picturo2_InitData(uyvy.planes(), uyvy.strides(), FOURCC_UYVY, 64, 8, 0, 256, 0); }},
        {"inverted fill rectangle",
         [&] { return ImageFunc_PatternImage_Color(uyvy.planes(), uyvy.strides(), FOURCC_UYVY, 64, 8, 0, 8, 5, 4, 0, 255); }},
        {"bars in an unknown FOURCC",
         [&] { return ImageFunc_PatternImage_ColorBar_SMPTE(uyvy.planes(), uyvy.strides(), FOURCC_NONE, 64, 8); }},
        {"copy between FOURCCs",
         [&] {
             // Both 4 by 4 rectangles lie inside their pictures, which leaves the differing
             // FOURCCs as the reason to refuse.
             return ImageFunc_CopyImage_Rect(bgra.planes(), bgra.strides(), FOURCC_BGRA, 16, 4, 0, 0, uyvy.planes(),
                                             uyvy.strides(), FOURCC_UYVY, 64, 8, 0, 0, 4, 4, 0);
         }},
        {"negative copy width",
         [&] {
             // The same picture is source and destination, so formats and sizes agree and the
             // width of -4 is what remains to be refused.
             return ImageFunc_CopyImage_Rect(uyvy.planes(), uyvy.strides(), FOURCC_UYVY, 64, 8, 0, 0, uyvy.planes(),
                                             uyvy.strides(), FOURCC_UYVY, 64, 8, 2, 0, -4, 4, 0);
         }},
    };
    // Taken after the random fills and before the first call, so one set of snapshots serves every
    // case.
    const std::vector<uint8_t> u = uyvy.Snapshot(), b = bgra.Snapshot(), i = i420.Snapshot();
    for (const Case& c : cases) {
        // Any negative code passes, since the cases fail for different reasons. EXPECT lets the
        // remaining cases run after a failure.
        EXPECT_LT(c.call(), 0) << c.what;
        // All three pictures are compared each time, whatever their role in the call. Damage from
        // one case would also show in the later ones, so the first message reported names the case
        // that wrote.
        EXPECT_TRUE(uyvy.Unchanged(u) && bgra.Unchanged(b) && i420.Unchanged(i)) << c.what;
    }
    // The cases call through pic, so it is released only after the loop.
    pic->Release();
}

}  // namespace
