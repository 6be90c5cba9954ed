// The demuxer: the Annex-B filter by container, the stream across programs, seeking, the
// MPEG-4 configuration, paths, and the refusals.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "testsignal/decode/clip_types.h"
#include "testsignal/decode/ff_demuxer.h"
#include "testsignal/decode/tests/clip_test_util.h"

namespace {

using clip_test::ClipPath;

// H.264 and HEVC in MP4, FLV and Matroska come as NAL units with length prefixes, so they need the
// filter to get start codes. MPEG-2 and MPEG-4 Part 2 have no such units, and a raw H.264 stream
// holds start codes already.
TEST(DemuxerTest, MpegStyleContainersGetTheAnnexBFilter) {
    struct {
        const char* clip;
        bool filter;
    } cases[] = {{"ramp25.mp4", true},      {"ramp25.flv", true},       {"ramp50_hevc.mkv", true},
                 {"ramp25_mpeg4.mkv", false}, {"ramp25_mpeg2.ts", false}, {"ramp25.h264", false}};
    for (const auto& c : cases) {
        CFF_Demuxer d;
        ASSERT_EQ(d.Open(ClipPath(c.clip).c_str(), -1), CLIP_OK) << c.clip;
        EXPECT_EQ(d.HasFilter(), c.filter) << c.clip;
        EXPECT_EQ(d.Width(), 160) << c.clip;
        EXPECT_EQ(d.Height(), 120) << c.clip;
        const uint8_t* data = nullptr;
        int size = 0;
        ASSERT_TRUE(d.ReadPacket(&data, &size, nullptr, nullptr)) << c.clip;
        EXPECT_GT(size, 0);
    }
}

TEST(DemuxerTest, TheVideoOfTheFirstProgramThatHasOneIsChosen) {
    CFF_Demuxer d;
    ASSERT_EQ(d.Open(ClipPath("programs.ts").c_str(), -1), CLIP_OK);
    EXPECT_EQ(d.Stream()->index, 1);  // program one holds only audio
    // 27 is FFmpeg's number for H.264.
    EXPECT_EQ(d.GetCodecId(), 27);
}

TEST(DemuxerTest, RefusalsNameTheirReason) {
    struct {
        const wchar_t* path;
        int stream, result;
    } cases[] = {
        {L"Z:\\no\\such\\file.mp4", -1, CLIP_E_FAIL},
        {nullptr, -1, CLIP_E_FAIL},
        {L"", -1, CLIP_E_FAIL},
    };
    for (const auto& c : cases) {
        CFF_Demuxer d;
        EXPECT_EQ(d.Open(c.path, c.stream), c.result);
    }
    // One demuxer takes both refusals in turn, so a failed Open must not hinder the next. Stream 9
    // does not exist, and the WAV file has no video.
    CFF_Demuxer d;
    EXPECT_EQ(d.Open(ClipPath("ramp25.mp4").c_str(), 9), CLIP_E_NO_STREAM);
    EXPECT_EQ(d.Open(ClipPath("tone44k.wav").c_str(), -1), CLIP_E_NO_STREAM);
    const uint8_t* data = nullptr;
    int size = 5;
    EXPECT_FALSE(d.ReadPacket(&data, &size, nullptr, nullptr));
}

// The first keyframe packet carries the configuration in front of the whole packet.
TEST(DemuxerTest, Mpeg4ConfigurationPrecedesTheFirstKeyframe) {
    CFF_Demuxer d;
    ASSERT_EQ(d.Open(ClipPath("ramp25_mpeg4.mkv").c_str(), -1), CLIP_OK);
    const AVCodecParameters* par = d.Stream()->codecpar;
    ASSERT_GT(par->extradata_size, 0);
    const uint8_t* data = nullptr;
    int size = 0;
    ASSERT_TRUE(d.ReadPacket(&data, &size, nullptr, nullptr));
    // Keeps the next two comparisons inside the packet.
    ASSERT_GT(size, par->extradata_size + 4);
    EXPECT_EQ(std::memcmp(data, par->extradata, size_t(par->extradata_size)), 0);
    const uint8_t startCode[3] = {0, 0, 1};
    EXPECT_EQ(std::memcmp(data + par->extradata_size, startCode, 3), 0) << "the packet keeps its start code";
    ASSERT_TRUE(d.ReadPacket(&data, &size, nullptr, nullptr));
    EXPECT_NE(std::memcmp(data, par->extradata, size_t(par->extradata_size)), 0) << "only once";
}

// The first time is read before any seek, as the mark for the last check. The seek past the end
// comes first, so that the seek to the start has to move back from a later place.
TEST(DemuxerTest, SeeksBeforeTheStartGoToTheStartAndPastTheEndBeforeTheEnd) {
    CFF_Demuxer d;
    ASSERT_EQ(d.Open(ClipPath("ramp25.mp4").c_str(), -1), CLIP_OK);
    d.CompleteDuration();
    const uint8_t* data = nullptr;
    int size = 0;
    int64_t first = -1, pts = -1;
    ASSERT_TRUE(d.ReadPacket(&data, &size, &first, nullptr));
    d.Seek(2 * kTicksPerSecond);  // the duration
    ASSERT_TRUE(d.ReadPacket(&data, &size, &pts, nullptr));
    const AVRational tb = d.Stream()->time_base;
    // Packet times count in the stream's time base: at 1/12800 a pts of 12800 becomes 1000 ms.
    EXPECT_GE(av_rescale_q(pts, tb, AVRational{1, 1000}), 900) << "a keyframe before 1.52 s, not the start";
    d.Seek(-kTicksPerSecond);
    ASSERT_TRUE(d.ReadPacket(&data, &size, &pts, nullptr));
    EXPECT_EQ(pts, first);
}

// A raw H.264 stream stores no container times. Both starts must still come out as 0 and not as
// AV_NOPTS_VALUE, which would spoil the times computed from them.
TEST(DemuxerTest, AMissingContainerStartTimeTakesTheStreams) {
    CFF_Demuxer d;
    ASSERT_EQ(d.Open(ClipPath("ramp25.h264").c_str(), -1), CLIP_OK);
    EXPECT_EQ(d.Format()->start_time, 0);
    EXPECT_EQ(d.Stream()->start_time, 0);
}

// A path of more than 260 characters with letters outside ASCII.
TEST(DemuxerTest, ALongNonAsciiPathOpens) {
    // An empty name gives the clip folder with its closing backslash, ready for the parts.
    std::wstring dir = clip_test::ClipPath("");
    const std::wstring part = L"\u00dcbersicht_\u6e2c\u8a66_\u0444\u0430\u0439\u043b_0123456789012345678901234567890123456789";
    // Each part is 58 characters and a backslash, so five add 295 and pass 260 by themselves.
    for (int i = 0; i < 5; ++i) {
        dir += part + L"\\";
        CreateDirectoryW((L"\\\\?\\" + dir).c_str(), nullptr);
    }
    const std::wstring path = dir + L"clip_\u00e9t\u00e9.mp4";
    ASSERT_GT(path.size(), 260u);
    ASSERT_TRUE(CopyFileW(clip_test::ClipPath("ramp25.mp4").c_str(), (L"\\\\?\\" + path).c_str(), FALSE));
    CFF_Demuxer d;
    // The path goes in without the prefix, so the demuxer has to cope with the length itself.
    EXPECT_EQ(d.Open(path.c_str(), -1), CLIP_OK);
}

}  // namespace
