// The video item: every codec's pictures in order from the first, the nearest-picture pick at
// other output rates, seeking inside a group of pictures, the end, and the decoder kinds.
#include <gtest/gtest.h>

#include <vector>

#include "cardapi/fourcc.h"
#include "testsignal/decode/ff_video_item.h"
#include "testsignal/decode/tests/clip_test_util.h"
#include "tests/support/bench_clock.h"

namespace {

using clip_test::ClipPath;
using clip_test::FrameNumber;

struct OpenItem {
    CFF_VideoItem* item = new CFF_VideoItem;
    ~OpenItem() { item->Release(); }
};

// The frame numbers delivered for the wanted times first + k * step, k = 0 .. count - 1.
std::vector<int> Pick(CFF_VideoItem* item, int64_t first, int64_t step, int count) {
    std::vector<int> got;
    for (int k = 0; k < count; ++k) {
        MediaSample s;
        s.pts_start = first + k * step;
        if (item->GetFrame(&s) != CLIP_OK) break;
        EXPECT_EQ(s.pts_start, first + k * step);
        EXPECT_EQ(s.frame_ref, nullptr);
        got.push_back(FrameNumber(s));
    }
    return got;
}

TEST(VideoItemTest, EveryCodecDeliversEachPictureInOrderFromTheFirst) {
    struct {
        const char* clip;
        int frames, rate;
        uint32_t fourcc;
    } cases[] = {{"ramp25.mp4", 50, 25, FOURCC_I420},       {"ramp25.flv", 50, 25, FOURCC_I420},
                 {"ramp25.h264", 50, 25, FOURCC_I420},      {"ramp50_hevc.mkv", 100, 50, FOURCC_I420},
                 {"ramp25_mpeg4.mkv", 50, 25, FOURCC_I420}, {"ramp25_mpeg2.ts", 50, 25, FOURCC_I420},
                 // 4:4:4, converted into 4:2:2 picture by picture.
                 {"ramp25_444.mp4", 50, 25, FOURCC_I422}};
    for (const auto& c : cases) {
        OpenItem v;
        ASSERT_EQ(v.item->Open(ClipPath(c.clip).c_str(), -1), CLIP_OK) << c.clip;
        FrameRate_t native;
        BITMAPINFOHEADER bmi;
        v.item->GetVideoFormat(&bmi, &native);
        EXPECT_EQ(native.num, c.rate) << c.clip;
        EXPECT_EQ(native.den, 1) << c.clip;
        EXPECT_EQ(bmi.biWidth, 160);
        EXPECT_EQ(bmi.biCompression, c.fourcc) << c.clip;
        ASSERT_EQ(v.item->Start(), CLIP_OK);
        const int64_t step = kTicksPerSecond / c.rate;
        const std::vector<int> got = Pick(v.item, -1, step, c.frames + 10);
        ASSERT_EQ(got.size(), size_t(c.frames + 10)) << c.clip;
        EXPECT_EQ(got.front(), 0) << c.clip;
        // In order, none left out (a file whose video starts after its audio repeats its first).
        for (size_t k = 1; k < got.size(); ++k) ASSERT_LE(got[k] - got[k - 1], 1) << c.clip << " at " << k;
        for (size_t k = 1; k < got.size(); ++k) ASSERT_GE(got[k], got[k - 1]) << c.clip << " at " << k;
        // The last picture again once the stream has ended.
        EXPECT_EQ(got.back(), c.frames - 1) << c.clip;
        EXPECT_EQ(got[got.size() - 5], c.frames - 1) << c.clip;
    }
}

TEST(VideoItemTest, OtherOutputRatesRepeatOrSkipPictures) {
    struct {
        const char* clip;
        uint16_t num, den;
        int first[8];
    } cases[] = {
        {"ramp25.mp4", 50, 1, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"ramp50_hevc.mkv", 25, 1, {0, 2, 4, 6, 8, 10, 12, 14}},
        // 25 pictures a second at 29.97: each step covers 1001/1200 of a picture, and at
        // 23.976 more than one, so that one picture in 25 is left out.
        {"ramp25.mp4", 24000, 1001, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"ramp25.mp4", 30000, 1001, {0, 0, 1, 2, 3, 4, 5, 5}},
    };
    for (const auto& c : cases) {
        OpenItem v;
        ASSERT_EQ(v.item->Open(ClipPath(c.clip).c_str(), -1), CLIP_OK);
        FrameRate_t out;
        out.Set(c.num, c.den);
        v.item->SetFrameRate(&out);
        ASSERT_EQ(v.item->Start(), CLIP_OK);
        const int64_t step = av_rescale(kTicksPerSecond, c.den, c.num);
        const std::vector<int> got = Pick(v.item, 0, step, 8);
        EXPECT_EQ(got, std::vector<int>(c.first, c.first + 8)) << c.clip << " at " << c.num << "/" << c.den;
    }
}

TEST(VideoItemTest, SeekInsideAGroupOfPicturesLandsOnTheWantedPicture) {
    struct {
        const char* clip;
        int64_t at, step;
        int frame, next;
    } cases[] = {{"ramp25.mp4", 54000, 3600, 15, 16},       {"ramp25.mp4", 0, 3600, 0, 1},
                 {"ramp50_hevc.mkv", 90000, 1800, 50, 51},  {"ramp25_mpeg4.mkv", 40 * 3600, 3600, 40, 41},
                 {"ramp25.mp4", 49 * 3600, 3600, 49, 49}};
    for (const auto& c : cases) {
        OpenItem v;
        ASSERT_EQ(v.item->Open(ClipPath(c.clip).c_str(), -1), CLIP_OK);
        ASSERT_EQ(v.item->Start(), CLIP_OK);
        Pick(v.item, 0, 3600, 3);
        ASSERT_EQ(v.item->Seek(c.at), CLIP_OK) << c.clip;
        EXPECT_EQ(Pick(v.item, c.at + 1, c.step, 2), (std::vector<int>{c.frame, c.next})) << c.clip << " at " << c.at;
    }
}

// A stream that changes its size and its format after 1 s, from 4:4:4 Y'CbCr to RGB, as phone
// clips and some Motion-JPEG files do: every picture comes, each converted at its own size.
TEST(VideoItemTest, AStreamThatChangesSizeAndFormatKeepsEveryPicture) {
    OpenItem v;
    ASSERT_EQ(v.item->Open(ClipPath("format_change.ts").c_str(), -1), CLIP_OK);
    ASSERT_EQ(v.item->Start(), CLIP_OK);
    const int64_t start = clip_test::VideoStart("format_change.ts");
    for (int k = 0; k < 50; ++k) {
        MediaSample s;
        s.pts_start = start + k * 3600 + 1800;
        ASSERT_EQ(v.item->GetFrame(&s), CLIP_OK) << k;
        if (k < 25) {
            EXPECT_EQ(s.fourcc, FOURCC_I422) << k;
            EXPECT_EQ(s.width, 160) << k;
            EXPECT_EQ(FrameNumber(s), k);
            continue;
        }
        ASSERT_EQ(s.fourcc, FOURCC_BGRA) << k;
        ASSERT_EQ(s.width, 96) << k;
        ASSERT_EQ(s.height, 64) << k;
        const uint8_t* centre = s.planes[0] + s.strides[0] * 32 + 4 * 48;
        EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{0x5A, 0x3C, 0x1E, 0xFF})) << k;
    }
}

// Hardware decoders cannot run here: FFmpeg has the NVIDIA decoders but no driver to open them
// with, and no Intel decoders; each kind fails at once and the software decoder opens after it
// on the same demuxer.
TEST(VideoItemTest, HardwareKindsFailAndTheSoftwareDecoderOpens) {
    struct {
        const char* clip;
        int kind, result;
    } cases[] = {{"ramp25.mp4", 16, CLIP_E_OPEN_DECODER},       {"ramp50_hevc.mkv", 16, CLIP_E_OPEN_DECODER},
                 {"ramp25_mpeg2.ts", 16, CLIP_E_OPEN_DECODER},  {"ramp25_mpeg4.mkv", 16, CLIP_E_OPEN_DECODER},
                 {"ramp25.mp4", 1, CLIP_E_NO_DECODER},          {"ramp25_mpeg4.mkv", 1, CLIP_E_FAIL}};
    for (const auto& c : cases) {
        CFF_Demuxer* d = new CFF_Demuxer;
        ASSERT_EQ(d->Open(ClipPath(c.clip).c_str(), -1), CLIP_OK);
        OpenItem v;
        const double start = qctest::Now();
        EXPECT_EQ(v.item->OpenDecoder(d, c.kind), c.result) << c.clip << " kind " << c.kind;
        EXPECT_LT(qctest::Now() - start, 1.0) << c.clip << " kind " << c.kind;
        ASSERT_EQ(v.item->OpenDecoder(d, 256), CLIP_OK) << "the demuxer is still the caller's";
        EXPECT_EQ(v.item->GetDecoderKind(), 256);
        ASSERT_EQ(v.item->Start(), CLIP_OK);
        EXPECT_EQ(Pick(v.item, -1, 3600, 1), std::vector<int>{0});
    }
}

}  // namespace
