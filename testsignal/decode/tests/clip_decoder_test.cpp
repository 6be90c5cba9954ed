// The clip decoder: positions and picture steps at the output rate, picture-to-sound
// alignment, seek, the end, speed, clips without video or audio, conversion, the decoder
// sequences, and broken files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/decode/clip_decoder.h"
#include "testsignal/decode/clip_types.h"
#include "testsignal/decode/tests/clip_test_util.h"

namespace {

using clip_test::AudioBuffer;
using clip_test::ClipPath;
using clip_test::FrameNumber;
using clip_test::PictureBuffer;

constexpr int kLoud = 1000;

struct Clip {
    IClipDecoder* d = CreateClipDecoder();
    ~Clip() { d->Release(); }

    // Opens the file for both items as the test application does and starts at num/den.
    int Start(const std::wstring& path, int num, int den, float speed = 1.0f) {
        const int r = d->Open(path.c_str(), path.c_str(), -1, -1);
        if (r != CLIP_OK) return r;
        d->SetFrameRate(num, den);
        AUDIO_FORMAT out{};
        out.channels = 2;
        out.sampleRate = 48000;
        out.sampleFormat = 6;
        out.channelMask = 3;
        d->SetAudioFormat(&out);
        d->SetSpeed(speed);
        return d->Start();
    }
};

// 48 kHz samples of output frame k at num/den frames a second (the audio cadence).
int SamplesOfFrame(int64_t k, int num, int den) {
    return int((k + 1) * 48000 * den / num - k * 48000 * den / num);
}

struct Read {
    int bits;
    int64_t position;
    int frame;  // the picture's frame number, -1 without one
    int luma;
    int peak;   // of the audio's left channel
};

// `count` reads of paired pictures and audio at num/den: the decoder's own pictures, or the
// pictures converted into `converted`.
std::vector<Read> ReadAll(IClipDecoder* d, int count, int num, int den, PictureBuffer* converted = nullptr) {
    std::vector<Read> reads;
    for (int k = 0; k < count; ++k) {
        AudioBuffer audio(2, SamplesOfFrame(k, num, den), 48000);
        MediaSample own;
        MediaSample& picture = converted ? converted->Sample() : own;
        const int bits = converted ? d->ReadConverted(&picture, false, &audio.Sample())
                                   : d->ReadFrame(&picture, &audio.Sample());
        EXPECT_TRUE(audio.GuardsIntact());
        if (converted) {
            EXPECT_TRUE(converted->GuardsIntact());
        }
        const bool video = (bits & CLIP_READ_VIDEO) != 0;
        reads.push_back({bits, d->GetPosition(), video ? FrameNumber(picture) : -1,
                         video ? clip_test::CentreLuma(picture) : -1, audio.Peak(0)});
    }
    return reads;
}

TEST(ClipDecoderTest, PositionsStepAtTheOutputRate) {
    struct {
        int num, den;
        int64_t positions[5];
    } cases[] = {{25, 1, {-1, 3599, 7199, 10799, 14399}},
                 {30000, 1001, {-1, 3002, 6005, 9008, 12011}},
                 {24000, 1001, {-1, 3752, 7506, 11260, 15014}}};
    for (const auto& c : cases) {
        Clip clip;
        ASSERT_EQ(clip.Start(ClipPath("ramp25.mp4"), c.num, c.den), CLIP_OK);
        EXPECT_EQ(clip.d->GetState(), CLIP_STATE_STARTED);
        const std::vector<Read> reads = ReadAll(clip.d, 5, c.num, c.den);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(reads[size_t(k)].position, c.positions[k]) << c.num << " read " << k;
            EXPECT_EQ(reads[size_t(k)].bits, CLIP_READ_VIDEO | CLIP_READ_AUDIO);
        }
    }
}

// The picture of each read is the one whose span holds the time of the audio just delivered.
TEST(ClipDecoderTest, PicturesRepeatAndSkipExactlyAsTheRatesSay) {
    struct {
        const char* clip;
        int num, den, pictureRate, count;
    } cases[] = {{"ramp25.mp4", 25, 1, 25, 50},
                 {"ramp25.mp4", 30000, 1001, 25, 59},
                 {"ramp50_hevc.mkv", 25, 1, 50, 50},
                 {"ramp50_hevc.mkv", 60000, 1001, 50, 100}};
    for (const auto& c : cases) {
        Clip clip;
        ASSERT_EQ(clip.Start(ClipPath(c.clip), c.num, c.den), CLIP_OK);
        const std::vector<Read> reads = ReadAll(clip.d, c.count, c.num, c.den);
        const int64_t start = clip_test::VideoStart(c.clip);
        int64_t samples = 0;
        for (int k = 0; k < c.count; ++k) {
            const int64_t audioTime = samples * kTicksPerSecond / 48000;
            samples += SamplesOfFrame(k, c.num, c.den);
            const int expected = clip_test::PictureAt(start, audioTime, c.pictureRate);
            ASSERT_EQ(reads[size_t(k)].frame, expected) << c.clip << " at " << c.num << "/" << c.den << " read " << k;
        }
    }
}

// A white flash and a 1 kHz beep made together at 1 s and 3 s come out in the same read, or
// at most one read apart, over the whole clip.
TEST(ClipDecoderTest, FlashAndBeepStayTogether) {
    struct {
        const char* clip;
        int num, den, count;
    } cases[] = {{"sync_aac44k.mp4", 25, 1, 100},     {"sync_aac44k.mp4", 30000, 1001, 120},
                 {"sync_pcm.mkv", 60000, 1001, 240}, {"sync_pcm.mkv", 24000, 1001, 96}};
    for (const auto& c : cases) {
        Clip clip;
        ASSERT_EQ(clip.Start(ClipPath(c.clip), c.num, c.den), CLIP_OK);
        const std::vector<Read> reads = ReadAll(clip.d, c.count, c.num, c.den);
        std::vector<int> flashes, beeps;
        for (int k = 0; k < c.count; ++k) {
            if (reads[size_t(k)].luma > 128 && (flashes.empty() || flashes.back() < k - 5)) flashes.push_back(k);
            if (reads[size_t(k)].peak > kLoud && (beeps.empty() || beeps.back() < k - 5)) beeps.push_back(k);
        }
        ASSERT_EQ(flashes.size(), 2u) << c.clip << " at " << c.num << ": " << testing::PrintToString(flashes);
        ASSERT_EQ(beeps.size(), 2u) << c.clip << " at " << c.num << ": " << testing::PrintToString(beeps);
        for (int i = 0; i < 2; ++i) EXPECT_LE(std::abs(flashes[size_t(i)] - beeps[size_t(i)]), 1) << c.clip << " at " << c.num;
    }
}

// Clips cut without re-encoding (MP4 marking the start of a kept group of pictures with an edit
// list, Matroska and MPEG-TS showing the group) and an MP4 shifted earlier play the pictures that
// the host's ffmpeg shows of them at its times: the latest at or before the time of the sound
// just delivered, its first before that; from the start, after a seek back to the start and
// after a seek into the clip (into a group of pictures of the MPEG-TS file, whose seeks land on
// packets, not keyframes); also in a WebM whose Opus sound starts it before 0 and whose pictures
// start later. The 1 kHz burst made with every tenth picture comes with it.
TEST(ClipDecoderTest, CutClipsPlayThePicturesFFmpegShowsInStepWithTheirSound) {
    const char* const clips[] = {"cut_h264.mp4", "cut_hevc.mp4", "cut_av1.mp4", "shifted_h264.mp4",
                                 "cut_h264.mkv", "cut_h264.ts", "late_video.webm"};
    for (const char* name : clips) {
        const std::vector<clip_test::SHOWN_PICTURE> shown = clip_test::ShownPictures(name);
        ASSERT_FALSE(shown.empty()) << name;
        auto shownAt = [&shown](int64_t t) {
            size_t i = 0;
            while (i + 1 < shown.size() && shown[i + 1].time <= t) ++i;
            return shown[i].frame;
        };
        Clip clip;
        ASSERT_EQ(clip.Start(ClipPath(name), 25, 1), CLIP_OK) << name;
        for (int64_t from : {int64_t(-1), int64_t(0), kTicksPerSecond}) {
            if (from >= 0) {
                ASSERT_EQ(clip.d->Seek(from), CLIP_OK) << name;
            }
            const int64_t first = from < 0 ? 0 : from;  // the time of the first read's sound
            const int count = int((clip.d->GetDuration() - first) / 3600);
            const std::vector<Read> reads = ReadAll(clip.d, count, 25, 1);
            std::vector<int> frames, expected;
            for (int k = 0; k < count; ++k) {
                frames.push_back(reads[size_t(k)].frame);
                expected.push_back(shownAt(first + 3600 * k));
            }
            EXPECT_EQ(frames, expected) << name << " from " << from;
            for (int k = 0; k < count; ++k) {
                // Before its first picture and after its last the clip holds them, without bursts.
                const int64_t t = first + 3600 * k;
                if (t < shown.front().time || t >= shown.back().time + 3600) continue;
                const Read& r = reads[size_t(k)];
                const std::string at = std::string(name) + " from " + std::to_string(from) + " read " +
                                       std::to_string(k) + ", picture " + std::to_string(r.frame);
                if (r.frame % 10 == 0) {
                    EXPECT_GT(r.peak, kLoud) << at;
                }
                if (r.peak > kLoud) {
                    EXPECT_LE(std::abs((r.frame + 5) % 10 - 5), 1) << at;
                }
            }
        }
    }
}

// Files of the kinds broadcast and post-production users keep open with the software decoder
// after the hardware kinds and play to their end at 25 and 29.97 frames a second: each read's
// picture, converted into UYVY or v210 at the output's size, is the one the host's ffmpeg
// decodes for the time of the sound just delivered, and the tone keeps its level.
TEST(ClipDecoderTest, BroadcastFilesPlayToTheEnd) {
    struct {
        const char* clip;
        int width, height;
        uint32_t fourcc;
    } clips[] = {{"prores_hq.mov", 320, 180, FOURCC_X210},   {"dnxhd.mxf", 1920, 1080, FOURCC_I422},
                 {"dnxhr_hqx.mov", 320, 180, FOURCC_X210},   {"dv_pal.avi", 720, 576, FOURCC_I420},
                 {"mjpeg.avi", 320, 180, FOURCC_I420},       {"h264_422_10bit.mov", 320, 180, FOURCC_X210}};
    struct {
        int num, den;
        uint32_t fourcc;
        int width, height;
    } outputs[] = {{25, 1, FOURCC_UYVY, 720, 576}, {30000, 1001, FOURCC_V210, 1280, 720}};
    constexpr int kPictures = 100, kTonePeak = 32768 / 4;
    for (const auto& c : clips) {
        const std::vector<double> reference = clip_test::ReferenceLuma(c.clip);
        ASSERT_EQ(reference.size(), size_t(kPictures)) << c.clip;
        const int64_t start = clip_test::VideoStart(c.clip);
        for (const auto& o : outputs) {
            Clip clip;
            clip.d->SetVideoModuleSequence(0);
            ASSERT_EQ(clip.Start(ClipPath(c.clip), o.num, o.den), CLIP_OK) << c.clip;
            EXPECT_EQ(clip.d->GetDecoderKind(), 256) << c.clip;
            const BITMAPINFOHEADER* bmi = clip.d->GetVideoFormat(nullptr);
            ASSERT_NE(bmi, nullptr) << c.clip;
            EXPECT_EQ(bmi->biWidth, c.width) << c.clip;
            EXPECT_EQ(bmi->biHeight, c.height) << c.clip;
            EXPECT_EQ(bmi->biCompression, c.fourcc) << c.clip;
            ASSERT_EQ(clip.d->GetDuration(), 4 * kTicksPerSecond) << c.clip;

            const int64_t perRead = kTicksPerSecond * o.den;
            const int count = int((clip.d->GetDuration() * o.num + perRead - 1) / perRead);
            PictureBuffer out(o.fourcc, o.width, o.height);
            const std::vector<Read> reads = ReadAll(clip.d, count, o.num, o.den, &out);
            for (int k = 0; k < count; ++k) {
                const Read& r = reads[size_t(k)];
                const std::string at = std::string(c.clip) + " at " + std::to_string(o.num) + " read " + std::to_string(k);
                ASSERT_EQ(r.bits, CLIP_READ_VIDEO | CLIP_READ_AUDIO) << at;
                EXPECT_EQ(r.position, -1 + k * int64_t(double(kTicksPerSecond) * o.den / o.num)) << at;
                const int64_t audioTime = int64_t(k) * 48000 * o.den / o.num * kTicksPerSecond / 48000;
                const int picture = std::min(clip_test::PictureAt(start, audioTime, 25), kPictures - 1);
                ASSERT_NEAR(r.luma, reference[size_t(picture)], 1.0) << at << ", picture " << picture;
                ASSERT_NEAR(r.peak, kTonePeak, kTonePeak / 50) << at;
            }
        }
    }
}

TEST(ClipDecoderTest, SeekDeliversThePictureOfTheTarget) {
    Clip clip;
    ASSERT_EQ(clip.Start(ClipPath("ramp25.mp4"), 25, 1), CLIP_OK);
    ReadAll(clip.d, 3, 25, 1);
    ASSERT_EQ(clip.d->Seek(54000), CLIP_OK);
    const std::vector<Read> reads = ReadAll(clip.d, 3, 25, 1);
    EXPECT_EQ(reads[0].position, 54000);
    EXPECT_EQ(reads[0].frame, 15);
    EXPECT_EQ(reads[1].frame, 16);
    EXPECT_EQ(reads[2].position, 54000 + 7200);
}

// Past the end the last picture comes again, the sound is silence and the clock goes on; a
// clip whose audio ends first goes on with its pictures.
TEST(ClipDecoderTest, TheEndRepeatsTheLastPictureWithSilence) {
    Clip clip;
    ASSERT_EQ(clip.Start(ClipPath("ramp25.mp4"), 25, 1), CLIP_OK);
    EXPECT_EQ(clip.d->GetDuration(), 2 * kTicksPerSecond);
    const std::vector<Read> reads = ReadAll(clip.d, 60, 25, 1);
    for (int k = 51; k < 60; ++k) {
        EXPECT_EQ(reads[size_t(k)].frame, 49) << k;
        EXPECT_EQ(reads[size_t(k)].peak, 0) << k;
        EXPECT_EQ(reads[size_t(k)].position, -1 + 3600 * k);
    }

    Clip shortAudio;
    ASSERT_EQ(shortAudio.Start(ClipPath("short_audio.mkv"), 25, 1), CLIP_OK);
    const std::vector<Read> more = ReadAll(shortAudio.d, 75, 25, 1);
    const int64_t start = clip_test::VideoStart("short_audio.mkv");
    for (int k = 2; k < 24; ++k) EXPECT_GT(more[size_t(k)].peak, kLoud) << k;
    for (int k = 26; k < 75; ++k) {
        EXPECT_EQ(more[size_t(k)].peak, 0) << k;
        EXPECT_EQ(more[size_t(k)].frame, clip_test::PictureAt(start, 3600 * k, 25)) << "read " << k;
    }
}

TEST(ClipDecoderTest, SpeedTwoStepsTwiceAsFarWithSilentAudio) {
    Clip clip;
    ASSERT_EQ(clip.Start(ClipPath("ramp25.mp4"), 25, 1, 2.0f), CLIP_OK);
    const std::vector<Read> reads = ReadAll(clip.d, 20, 25, 1);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(reads[size_t(k)].position, -1 + 7200 * k);
        EXPECT_EQ(reads[size_t(k)].frame, k == 0 ? 0 : 2 * k - 1) << k;
        EXPECT_EQ(reads[size_t(k)].peak, 0) << k;
        EXPECT_EQ(reads[size_t(k)].bits, CLIP_READ_VIDEO | CLIP_READ_AUDIO);
    }
}

TEST(ClipDecoderTest, ClipsWithoutVideoOrWithoutAudio) {
    Clip audioOnly;
    ASSERT_EQ(audioOnly.Start(ClipPath("tone48k.mp3"), 25, 1), CLIP_OK);
    EXPECT_EQ(audioOnly.d->GetVideoFormat(nullptr), nullptr);
    EXPECT_EQ(audioOnly.d->GetDecoderKind(), 256);
    ASSERT_NE(audioOnly.d->GetAudioFormat(), nullptr);
    EXPECT_EQ(audioOnly.d->GetAudioFormat()->sampleRate, 48000);
    std::vector<Read> reads = ReadAll(audioOnly.d, 10, 25, 1);
    EXPECT_EQ(reads[5].bits, CLIP_READ_AUDIO);
    EXPECT_GT(reads[5].peak, kLoud);

    Clip videoOnly;
    ASSERT_EQ(videoOnly.Start(ClipPath("ramp25_silent.mp4"), 25, 1), CLIP_OK);
    EXPECT_EQ(videoOnly.d->GetAudioFormat(), nullptr);
    FrameRate_t native;
    const BITMAPINFOHEADER* bmi = videoOnly.d->GetVideoFormat(&native);
    ASSERT_NE(bmi, nullptr);
    EXPECT_EQ(bmi->biWidth, 160);
    EXPECT_EQ(bmi->biHeight, 120);
    EXPECT_EQ(bmi->biCompression, FOURCC_I420);
    EXPECT_EQ(native.num, 25);
    reads = ReadAll(videoOnly.d, 10, 25, 1);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(reads[size_t(k)].frame, k == 0 ? 0 : k - 1) << k;
    EXPECT_EQ(reads[5].bits, CLIP_READ_VIDEO | CLIP_READ_AUDIO);

    // A raw stream has no duration: the open fails and says so.
    Clip raw;
    EXPECT_EQ(raw.Start(ClipPath("ramp25.h264"), 25, 1), CLIP_E_FAIL);
    EXPECT_EQ(raw.d->GetState(), CLIP_STATE_FAILED);
    Clip none;
    EXPECT_EQ(none.Start(L"Z:\\no\\such\\clip.mp4", 25, 1), CLIP_E_NO_MEDIA);
}

// Pictures that FFmpeg decodes in a format without a FOURCC reach the caller in the nearest
// format the kit takes, sample for sample as the host's ffmpeg converts them; a full-range
// format comes as its limited-range twin, in limited range, and says that the file was full
// range.
TEST(ClipDecoderTest, PicturesOfEveryFormatAreFFmpegsOwnConversion) {
    struct {
        const char* clip;
        uint32_t fourcc;
        int full_range, tolerance;
    } cases[] = {{"mjpeg_422_full.avi", FOURCC_I422, 1, 1},
                 {"h264_444.mp4", FOURCC_I422, 0, 1},
                 {"vp9_gbrp.webm", FOURCC_BGRA, 0, 1},
                 {"prores_4444.mov", FOURCC_X212, 0, 4}};
    constexpr int kPictures = 4;
    for (const auto& c : cases) {
        const std::vector<int> reference = clip_test::ReferenceSamples(c.clip, c.fourcc);
        ASSERT_FALSE(reference.empty()) << c.clip;
        Clip clip;
        ASSERT_EQ(clip.Start(ClipPath(c.clip), 25, 1), CLIP_OK) << c.clip;
        const BITMAPINFOHEADER* bmi = clip.d->GetVideoFormat(nullptr);
        ASSERT_NE(bmi, nullptr) << c.clip;
        EXPECT_EQ(bmi->biCompression, c.fourcc) << c.clip;
        const size_t perPicture = reference.size() / kPictures;
        const int64_t start = clip_test::VideoStart(c.clip);
        for (int k = 0; k < kPictures + 2; ++k) {
            MediaSample picture;
            ASSERT_EQ(clip.d->ReadFrame(&picture, nullptr), CLIP_READ_VIDEO) << c.clip;
            const int index = clip_test::PictureAt(start, clip.d->GetPosition(), 25);
            if (index >= kPictures) break;
            ASSERT_EQ(picture.fourcc, c.fourcc) << c.clip;
            EXPECT_EQ(picture.full_range, c.full_range) << c.clip;
            const std::vector<int> got = clip_test::PictureSamples(picture);
            ASSERT_EQ(got.size(), perPicture) << c.clip;
            int worst = 0;
            for (size_t i = 0; i < perPicture; ++i)
                worst = std::max(worst, std::abs(got[i] - reference[size_t(index) * perPicture + i]));
            EXPECT_LE(worst, c.tolerance) << c.clip << " picture " << index;
        }
    }
}

// Whatever range, format and codec a file has, black and white reach the card's picture at
// the card's levels, 16 and 235, and the record says which range the file had.
TEST(ClipDecoderTest, BlackAndWhiteLandAtTheCardsLevels) {
    struct {
        const char* clip;
        int full_range;
    } cases[] = {{"levels_mjpeg_422_full.avi", 1}, {"levels_h264_full.mp4", 1}, {"levels_hevc_range_flag.mkv", 1},
                 {"levels_av1_full.mkv", 1},       {"levels_h264_limited.mp4", 0}, {"levels_prores_hq.mov", 0},
                 {"levels_qtrle_argb.mov", 0},     {"levels_png.mov", 0},          {"levels_av1.mkv", 0}};
    for (const auto& c : cases) {
        Clip clip;
        ASSERT_EQ(clip.Start(ClipPath(c.clip), 25, 1), CLIP_OK) << c.clip;
        MediaSample own;
        ASSERT_EQ(clip.d->ReadFrame(&own, nullptr), CLIP_READ_VIDEO) << c.clip;
        EXPECT_EQ(own.full_range, c.full_range) << c.clip;
        PictureBuffer out(FOURCC_UYVY, 1920, 1080);
        ASSERT_EQ(clip.d->ReadConverted(&out.Sample(), false, nullptr), CLIP_READ_VIDEO) << c.clip;
        EXPECT_NEAR(clip_test::LumaAround(out.Sample(), 480, 540), 16, 2) << c.clip << " black";
        EXPECT_NEAR(clip_test::LumaAround(out.Sample(), 1440, 540), 235, 2) << c.clip << " white";
    }
}

// Uncompressed RGB stored bottom-up, as Windows tools write it, reaches the caller upright
// (red above blue to the first and last lines) in the format the open announced, both as the
// decoder's own picture and converted, whether that format is the file's or a conversion's.
TEST(ClipDecoderTest, BottomUpRgbPlaysUpright) {
    struct {
        const char* clip;
        uint32_t fourcc;
        int bytes;  // of a pixel, blue first
    } cases[] = {{"bottom_up_bgr24.avi", FOURCC_BGR3, 3},
                 {"bottom_up_bgra.avi", FOURCC_BGRA, 4},
                 {"bottom_up_rgb555le.avi", FOURCC_BGRA, 4}};
    constexpr int kWidth = 64, kHeight = 96;
    for (const auto& c : cases) {
        Clip clip;
        ASSERT_EQ(clip.Start(ClipPath(c.clip), 25, 1), CLIP_OK) << c.clip;
        const BITMAPINFOHEADER* bmi = clip.d->GetVideoFormat(nullptr);
        ASSERT_NE(bmi, nullptr) << c.clip;
        EXPECT_EQ(bmi->biHeight, kHeight) << c.clip;
        EXPECT_EQ(bmi->biCompression, c.fourcc) << c.clip;
        for (int k = 0; k < 3; ++k) {
            MediaSample own;
            ASSERT_EQ(clip.d->ReadFrame(&own, nullptr), CLIP_READ_VIDEO) << c.clip << " read " << k;
            ASSERT_EQ(own.fourcc, c.fourcc) << c.clip;
            ASSERT_GE(own.strides[0], kWidth * c.bytes) << c.clip;
            for (int y : {0, kHeight / 2 - 1, kHeight / 2, kHeight - 1}) {
                for (int x : {0, kWidth - 1}) {
                    const uint8_t* p = own.planes[0] + intptr_t(own.strides[0]) * y + x * c.bytes;
                    const bool red = y < kHeight / 2;
                    const std::string at = std::string(c.clip) + " line " + std::to_string(y);
                    EXPECT_NEAR(p[2], red ? 255 : 0, 8) << at;
                    EXPECT_NEAR(p[1], 0, 8) << at;
                    EXPECT_NEAR(p[0], red ? 0 : 255, 8) << at;
                }
            }
        }
        // Red has the largest Cr, blue the largest Cb (UYVY: Cb, Y, Cr, Y).
        PictureBuffer out(FOURCC_UYVY, kWidth, kHeight);
        ASSERT_EQ(clip.d->ReadConverted(&out.Sample(), false, nullptr), CLIP_READ_VIDEO) << c.clip;
        const MediaSample& s = out.Sample();
        EXPECT_GE(s.planes[0][2], 230) << c.clip << " top";
        EXPECT_GE(s.planes[0][intptr_t(s.strides[0]) * (kHeight - 1)], 230) << c.clip << " bottom";
    }
}

// A video stream that no decoder gives pictures of (a track without a single picture) fails
// the open with its reason, though the file's sound would play.
TEST(ClipDecoderTest, VideoThatCannotBeDecodedFailsTheOpen) {
    Clip clip;
    clip.d->SetVideoModuleSequence(0);
    EXPECT_EQ(clip.Start(ClipPath("no_pictures.mkv"), 25, 1), CLIP_E_NO_PICTURE);
    EXPECT_EQ(clip.d->GetState(), CLIP_STATE_FAILED);
    EXPECT_EQ(clip.d->GetVideoFormat(nullptr), nullptr);
    EXPECT_EQ(clip.d->GetAudioFormat(), nullptr);
}

TEST(ClipDecoderTest, ConvertedPicturesTakeTheCallersFormatAndSize) {
    Clip clip;
    ASSERT_EQ(clip.Start(ClipPath("ramp25.mp4"), 25, 1), CLIP_OK);
    clip.d->SetTag(77);
    for (int k = 0; k < 3; ++k) {
        PictureBuffer out(FOURCC_UYVY, 320, 180);
        AudioBuffer audio(2, 1920, 48000);
        ASSERT_EQ(clip.d->ReadConverted(&out.Sample(), false, &audio.Sample()), CLIP_READ_VIDEO | CLIP_READ_AUDIO);
        EXPECT_EQ(out.Sample().tag, 77u);
        EXPECT_EQ(out.Sample().pts_start, -1 + 3600 * k);
        const uint8_t* centre = out.Sample().planes[0] + out.Sample().strides[0] * 90 + 2 * 160 + 1;
        EXPECT_NEAR(*centre, 16 + 2 * k, 1) << k;
        EXPECT_TRUE(out.GuardsIntact());
    }
    // A format the image library refuses: no picture, the audio still comes.
    PictureBuffer out(FOURCC_UYVY, 64, 36);
    out.Sample().fourcc = ZrFourcc('X', 'X', 'X', 'X');
    EXPECT_EQ(clip.d->ReadConverted(&out.Sample(), false, nullptr) & CLIP_READ_VIDEO, 0);
}

TEST(ClipDecoderTest, DecoderSequencesFallBackToTheSoftwareDecoder) {
    for (int id : {0, 1, 2, 3, 4, 9}) {
        for (const char* file : {"ramp25.mp4", "ramp25_mpeg4.mkv"}) {
            Clip clip;
            clip.d->SetVideoModuleSequence(id);
            ASSERT_EQ(clip.Start(ClipPath(file), 25, 1), CLIP_OK) << id << " " << file;
            EXPECT_EQ(clip.d->GetDecoderKind(), 256);
            EXPECT_EQ(ReadAll(clip.d, 2, 25, 1)[1].frame, 1) << id << " " << file;
        }
    }
}

// A broken file ends cleanly: the open fails, or the reads run to the end with nothing
// written outside the caller's buffers.
TEST(ClipDecoderTest, BrokenFilesEndCleanly) {
    auto bytesOf = [](const char* clip) {
        std::ifstream in(std::string(QC_TEST_CLIPS) + "/" + clip, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct {
        const char* clip;
        const char* name;
        double keep;   // share of the file kept
        int flips;     // random bytes changed after the first 1 %
    } cases[] = {{"ramp25.mp4", "cut.mp4", 0.6, 0},         {"ramp25_mpeg2.ts", "cut.ts", 0.5, 0},
                 {"sync_pcm.mkv", "cut.mkv", 0.3, 0},        {"short_audio.mkv", "flipped.mkv", 1, 300},
                 {"ramp25.mp4", "flipped.mp4", 1, 300},      {"programs.ts", "flipped.ts", 1, 500},
                 {"ramp50_hevc.mkv", "flipped_hevc.mkv", 1, 200}, {"ramp25.flv", "flipped.flv", 1, 200},
                 {"ramp25.mp4", "empty.mp4", 0, 0}};
    std::mt19937 rng(15);
    for (const auto& c : cases) {
        std::vector<char> bytes = bytesOf(c.clip);
        ASSERT_FALSE(bytes.empty()) << c.clip;
        bytes.resize(size_t(bytes.size() * c.keep));
        for (int i = 0; i < c.flips; ++i) bytes[bytes.size() / 100 + rng() % (bytes.size() * 99 / 100)] ^= char(1 + rng() % 255);
        std::ofstream(std::string(QC_TEST_CLIPS) + "/" + c.name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        Clip clip;
        const int opened = clip.Start(ClipPath(c.name), 25, 1);
        if (opened != CLIP_OK) {
            EXPECT_LT(opened, 0) << c.name;
            continue;
        }
        for (int k = 0; k < 120; ++k) {
            PictureBuffer out(FOURCC_UYVY, 96, 54);
            AudioBuffer audio(2, 1920, 48000);
            clip.d->ReadConverted(&out.Sample(), false, &audio.Sample());
            ASSERT_TRUE(out.GuardsIntact() && audio.GuardsIntact()) << c.name << " read " << k;
        }
    }
}

}  // namespace
