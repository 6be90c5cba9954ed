// Sample records: allocation, re-allocation, wrapping and release.
#include <gtest/gtest.h>

#include <vector>

#include "outside/picturo/tests/picturo_test_util.h"

namespace {

TEST(PicturoSamplesTest, AllocationFillsPlanesStridesAndSizes) {
    // A stride of 0 stands for a plane the format does not have. Odd sizes round up to whole
    // pairs: UYVY at 1919 pixels takes 1920 * 2 = 3840 bytes, and NV12 at 5 by 3 has 3 pairs, so 6
    // bytes on each of 2 chroma lines. V210 lines are multiples of 128 bytes, so 1280 pixels take
    // 27 * 128 = 3456.
    struct {
        uint32_t fourcc;
        int w, h;
        int32_t strides[3];
        uint32_t data_bytes;
    } cases[] = {
        {FOURCC_UYVY, 1920, 1080, {3840, 0, 0}, 4147200},
        {FOURCC_UYVY, 1919, 1, {3840, 0, 0}, 3840},
        {FOURCC_V210, 1920, 1080, {5120, 0, 0}, 5529600},
        {FOURCC_V210, 1280, 720, {3456, 0, 0}, 3456 * 720},  // 27 groups of 48 pixels
        {FOURCC_V210, 7, 2, {128, 0, 0}, 256},
        {FOURCC_BGRA, 104, 52, {416, 0, 0}, 416 * 52},
        {FOURCC_I420, 1919, 1079, {1919, 960, 960}, 1919 * 1079 + 2 * 960 * 540},
        {FOURCC_NV12, 5, 3, {5, 6, 0}, 15 + 12},
        {FOURCC_P010, 1920, 1080, {3840, 3840, 0}, 3840 * 1080 + 3840 * 540},
        {FOURCC_X210, 11, 2, {22, 12, 12}, 44 + 24 + 24},
    };
    for (const auto& c : cases) {
        MediaSample s;
        ASSERT_EQ(YTMedia_Video_AllocSampleData(&s, c.fourcc, 0, c.w, c.h), PICTURO_OK) << c.w;
        EXPECT_EQ(s.fourcc, c.fourcc);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.data_bytes, c.data_bytes) << c.w;
        EXPECT_EQ(s.buffer, s.planes[0]);
        // Running offset of the next plane. Each plane must start where the previous one ended,
        // and the final value must equal data_bytes, so neither a gap nor an uncounted tail can
        // pass.
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.strides[i], c.strides[i]) << c.w << " plane " << i;
            if (!c.strides[i]) {
                EXPECT_EQ(s.planes[i], nullptr);
                continue;
            }
            EXPECT_EQ(s.planes[i], s.buffer + at) << "planes lie one after the other";
            at += s.plane_bytes[i];
        }
        EXPECT_EQ(at, c.data_bytes);
        EXPECT_EQ(YTMedia_ReleaseSample(&s), PICTURO_OK);
        // Release clears the pointers as well as freeing, which is what lets a record be released
        // twice or used again.
        EXPECT_EQ(s.buffer, nullptr);
        EXPECT_EQ(s.planes[0], nullptr);
    }
}

TEST(PicturoSamplesTest, NewPicturesAreBlack) {
    MediaSample s;
    ASSERT_EQ(YTMedia_Video_AllocSampleData(&s, FOURCC_UYVY, 0, 6, 2), PICTURO_OK);
    // Each step covers one UYVY pair and looks at its first two bytes, Cb at the neutral 128 and
    // luma at the black level 16.
    for (uint32_t i = 0; i < s.data_bytes; i += 4) {
        EXPECT_EQ(s.buffer[i], 128);
        EXPECT_EQ(s.buffer[i + 1], 16);
    }
    YTMedia_ReleaseSample(&s);
    // The same record is allocated again in another format, which works because it was released
    // first.
    ASSERT_EQ(YTMedia_Video_AllocSampleData(&s, FOURCC_BGRA, 0, 3, 1), PICTURO_OK);
    const uint8_t opaque_black[4] = {0, 0, 0, 255};
    for (uint32_t i = 0; i < s.data_bytes; ++i) EXPECT_EQ(s.buffer[i], opaque_black[i % 4]);
    YTMedia_ReleaseSample(&s);
}

TEST(PicturoSamplesTest, ReallocationOnlyWhenFormatOrSizeChange) {
    MediaSample s;
    ASSERT_EQ(YTMedia_Video_CheckAndReAllocSample(&s, FOURCC_UYVY, 0, 64, 32, 0), PICTURO_OK);
    uint8_t* first = s.buffer;
    // A marker that differs from the 128 a new black picture has here. An unchanged address alone
    // would not prove that the memory was kept, since an allocator may hand out the same block
    // again.
    first[0] = 77;
    ASSERT_EQ(YTMedia_Video_CheckAndReAllocSample(&s, FOURCC_UYVY, 0, 64, 32, 0), PICTURO_OK);
    EXPECT_EQ(s.buffer, first);
    EXPECT_EQ(s.buffer[0], 77) << "kept data stays valid";
    // Only the format changes. 64 pixels round up to two groups of 48, so the line becomes 2 * 128
    // = 256 bytes instead of the 128 of UYVY.
    ASSERT_EQ(YTMedia_Video_CheckAndReAllocSample(&s, FOURCC_V210, 0, 64, 32, 0), PICTURO_OK);
    EXPECT_EQ(s.fourcc, FOURCC_V210);
    EXPECT_EQ(s.strides[0], 256);
    // One more line with format and width unchanged is enough to require a new size, 256 * 33
    // bytes.
    ASSERT_EQ(YTMedia_Video_CheckAndReAllocSample(&s, FOURCC_V210, 0, 64, 33, 0), PICTURO_OK);
    EXPECT_EQ(s.data_bytes, 256u * 33);
    EXPECT_EQ(YTMedia_ReleaseSample(&s), PICTURO_OK);
    EXPECT_EQ(YTMedia_ReleaseSample(&s), PICTURO_OK) << "a second release frees nothing";
}

TEST(PicturoSamplesTest, WrappingDescribesCallerMemoryAndReleaseLeavesIt) {
    std::vector<uint8_t> frame(3840 * 1080 + 16);
    MediaSample s;
    // The stride argument is 0 here, and the library then works out the tight line itself, 1920 *
    // 2 = 3840 bytes.
    ASSERT_EQ(YTMedia_Video_InitSampleData(&s, FOURCC_UYVY, 0, 1920, 0, 1080, frame.data()), PICTURO_OK);
    EXPECT_EQ(s.strides[0], 3840);
    EXPECT_EQ(s.data_bytes, 3840u * 1080);
    EXPECT_EQ(s.planes[0], frame.data());
    ASSERT_EQ(YTMedia_Video_InitSampleData(&s, FOURCC_V210, 0, 1280, 3456, 2, nullptr), PICTURO_OK)
        << "a record may describe a frame before it has memory";
    EXPECT_EQ(s.planes[0], nullptr);
    EXPECT_EQ(s.data_bytes, 3456u * 2);
    // With a luma stride of 8 given, chroma gets half of it. Luma fills 8 * 2 = 16 bytes, so Cb
    // starts at 16, and its single 4-byte line puts Cr at 20.
    ASSERT_EQ(YTMedia_Video_InitSampleData(&s, FOURCC_I420, 0, 6, 8, 2, frame.data()), PICTURO_OK);
    EXPECT_EQ(s.strides[1], 4);
    EXPECT_EQ(s.planes[1], frame.data() + 16);
    EXPECT_EQ(s.planes[2], frame.data() + 20);

    // Luma takes 2048 * 2 = 4096 bytes, so Cb follows directly, but Cb's one 1024-byte line ends
    // at 5120 while Cr starts at 8192. The planes therefore do not form one block.
    uint8_t* planes[4] = {frame.data(), frame.data() + 4096, frame.data() + 8192, nullptr};
    const int32_t strides[4] = {2048, 1024, 1024, 0};
    ASSERT_EQ(YTMedia_Video_InitSampleData_plannar(&s, FOURCC_X010, 0, 1000, 2, planes, strides), PICTURO_OK);
    EXPECT_EQ(s.planes[2], planes[2]);
    EXPECT_EQ(s.strides[1], 1024);
    EXPECT_EQ(s.fourcc, FOURCC_X010);
    EXPECT_EQ(s.data_bytes, 4096u) << "planes apart: the data from buffer on is plane 0 alone";
    EXPECT_EQ(YTMedia_ReleaseSample(&s), PICTURO_OK);
    EXPECT_EQ(s.planes[0], nullptr);
    // This write, and the vector's own destruction afterwards, rely on the release having left the
    // memory allocated.
    frame[0] = 1;  // the caller's memory is still the caller's
}

TEST(PicturoSamplesTest, AudioAllocation) {
    // Interleaved audio has one plane for all channels: 2400 samples * 2 channels * 2 bytes =
    // 9600. Planar audio has one plane per channel, so 1000 float samples give 4000 bytes in each
    // of six.
    struct {
        AUDIO_FORMAT format;
        int32_t count;
        int planes;
        uint32_t plane_bytes;
    } cases[] = {
        {{2, 48000, 1, 0, 3}, 2400, 1, 9600},    // 16-bit interleaved stereo
        {{2, 48000, 6, 0, 3}, 1920, 2, 3840},    // 16-bit planar
        {{6, 44100, 8, 0, 63}, 1000, 6, 4000},   // float planar 5.1
        {{8, 48000, 7, 0, 255}, 1, 8, 4},        // 32-bit planar, eight planes
    };
    for (const auto& c : cases) {
        MediaSample s;
        ASSERT_EQ(YTMedia_Audio_AllocSampleData(&s, &c.format, c.count), PICTURO_OK);
        // Audio records reuse the picture fields: fourcc holds the sample format, width the sample
        // count and height the sample rate.
        EXPECT_EQ(s.fourcc, uint32_t(c.format.sampleFormat)) << "the peak meter reads the sample format here";
        EXPECT_EQ(s.width, c.count);
        EXPECT_EQ(s.height, c.format.sampleRate);
        EXPECT_EQ(s.channels, c.format.channels);
        EXPECT_EQ(s.data_bytes, c.plane_bytes * c.planes);
        // Runs over all plane slots, so the unused ones are shown to be null with a size of 0.
        for (int i = 0; i < MEDIASAMPLE_MAX_PLANES; ++i) {
            EXPECT_EQ(s.plane_bytes[i], i < c.planes ? c.plane_bytes : 0u);
            EXPECT_EQ(s.planes[i] != nullptr, i < c.planes);
        }
        for (uint32_t b = 0; b < s.data_bytes; ++b) ASSERT_EQ(s.buffer[b], 0) << "silence";
        EXPECT_EQ(YTMedia_ReleaseSample(&s), PICTURO_OK);
    }
    // In order: no channels, nine channels of planar 16-bit, sample format 12, a sample rate of 0,
    // and sample format -1.
    const AUDIO_FORMAT refused[] = {{0, 48000, 1, 0, 0}, {9, 48000, 6, 0, 0}, {2, 48000, 12, 0, 3},
                                    {2, 0, 1, 0, 3}, {2, 48000, -1, 0, 3}};
    for (const AUDIO_FORMAT& f : refused) {
        MediaSample s;
        EXPECT_LT(YTMedia_Audio_AllocSampleData(&s, &f, 100), 0) << f.channels << " " << f.sampleFormat;
        EXPECT_EQ(s.buffer, nullptr);
    }
    MediaSample s;
    const AUDIO_FORMAT ok = {2, 48000, 1, 0, 3};
    // The format is valid here, so the sample count of 0 is the reason for the refusal.
    EXPECT_LT(YTMedia_Audio_AllocSampleData(&s, &ok, 0), 0);
    EXPECT_LT(YTMedia_Audio_AllocSampleData(&s, nullptr, 10), 0);
}

// Sizes whose bytes pass the records' 32-bit fields (or size_t in the 32-bit build) are
// refused before anything is allocated or described, and the record keeps what it held.
TEST(PicturoSamplesTest, SizesOverFourGigabytesAreRefused) {
    struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        int (*call)(MediaSample*);
    } cases[] = {
        {"64 channels of doubles, 2^24 samples: 2^33 bytes",
         [](MediaSample* s) {
             const AUDIO_FORMAT f = {64, 48000, 4, 0, 0};
             return YTMedia_Audio_AllocSampleData(s, &f, 1 << 24);
         }},
        {"64 channels of doubles, 10,000,000 samples: wraps 32 bits to 787 MB",
         [](MediaSample* s) {
             // 64 * 8 = 512 bytes per sample time, 5,120,000,000 in all. Cut to 32 bits that is
             // 825,032,704, a believable size, so the check has to come before the product is
             // narrowed.
             const AUDIO_FORMAT f = {64, 48000, 4, 0, 0};
             return YTMedia_Audio_AllocSampleData(s, &f, 10000000);
         }},
        {"64 channels of 64-bit samples, 2^23 samples: exactly 2^32 bytes",
         [](MediaSample* s) {
             // 512 * 2^23 is 2^32, which becomes 0 in 32 bits.
             const AUDIO_FORMAT f = {64, 48000, 10, 0, 0};
             return YTMedia_Audio_AllocSampleData(s, &f, 1 << 23);
         }},
        {"UYVY lines of 256 KiB, 16384 of them: exactly 2^32 bytes",
         [](MediaSample* s) { return YTMedia_Video_InitSampleData(s, FOURCC_UYVY, 0, 1920, 1 << 18, 16384, nullptr); }},
        {"I420 planes of 2^33 bytes and more",
         [](MediaSample* s) {
             // Only three bytes stand behind the planes, so the call must refuse from the strides
             // and height alone: luma needs 2^20 * 8192 = 2^33 bytes.
             static uint8_t pixel[3];
             uint8_t* planes[4] = {pixel, pixel + 1, pixel + 2, nullptr};
             const int32_t strides[4] = {1 << 20, 1 << 19, 1 << 19, 0};
             return YTMedia_Video_InitSampleData_plannar(s, FOURCC_I420, 0, 1920, 8192, planes, strides);
         }},
    };
    std::vector<uint8_t> frame(3840 * 2);
    for (const auto& c : cases) {
        MediaSample s;
        // The record first describes a small valid frame, so the checks after the refused call
        // have known contents to compare with.
        ASSERT_EQ(YTMedia_Video_InitSampleData(&s, FOURCC_UYVY, 0, 1920, 0, 2, frame.data()), PICTURO_OK);
        EXPECT_EQ(c.call(&s), PICTURO_E_SIZE) << c.what;
        EXPECT_EQ(s.buffer, frame.data()) << c.what;
        EXPECT_EQ(s.data_bytes, 3840u * 2) << c.what;
    }
}

}  // namespace
