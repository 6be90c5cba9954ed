// The audio item: resampled reads on an exact clock, silence before a late start and after
// the end, seeking, a mono source in a 5.1 output, a timestamp jump, and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "testsignal/decode/ff_audio_item.h"
#include "testsignal/decode/tests/clip_test_util.h"

namespace {

using clip_test::AudioBuffer;
using clip_test::ClipPath;

constexpr int kLoud = 1000;

AUDIO_FORMAT Planar16(int channels, uint64_t mask) {
    AUDIO_FORMAT f{};
    f.channels = channels;
    f.sampleRate = 48000;
    f.sampleFormat = 6;
    f.channelMask = mask;
    return f;
}

struct Item {
    CFF_AudioItem* item = new CFF_AudioItem;
    ~Item() { item->Release(); }
    void Open(const char* clip, const AUDIO_FORMAT& out) {
        ASSERT_EQ(item->Open(ClipPath(clip).c_str(), -1), CLIP_OK) << clip;
        item->SetOutputFormat(&out);
        ASSERT_EQ(item->Start(), CLIP_OK);
    }
    // The peak of channel 0 of each of `count` reads of 1920 samples (25 fps), checking the
    // clock and the guards on the way.
    std::vector<int> Peaks(int count, int channels = 2) {
        std::vector<int> peaks;
        int64_t expected = item->GetPosition();
        for (int k = 0; k < count; ++k) {
            AudioBuffer b(channels, 1920, 48000);
            b.Fill(0x5555);
            item->ReadSamples(&b.Sample());
            EXPECT_EQ(b.Sample().pts_start, expected) << "read " << k;
            EXPECT_TRUE(b.GuardsIntact()) << "read " << k;
            expected += 3600;
            peaks.push_back(b.Peak(0));
        }
        return peaks;
    }
};

// 44.1 kHz AAC read as 48 kHz: times 3600 apart with no drift, and the beeps at 1 s and 3 s
// in the reads 25 and 75.
TEST(AudioItemTest, ResampledReadsKeepAnExactClock) {
    for (const char* clip : {"sync_aac44k.mp4", "sync_pcm.mkv"}) {
        Item a;
        a.Open(clip, Planar16(2, 3));
        const std::vector<int> peaks = a.Peaks(100);
        for (int k = 0; k < 100; ++k) {
            const bool beep = k == 25 || k == 75;
            if (beep) {
                EXPECT_GT(peaks[size_t(k)], kLoud) << clip << " read " << k;
            } else {
                EXPECT_LT(peaks[size_t(k)], kLoud / 4) << clip << " read " << k;
            }
        }
    }
}

// Each codec, rate and layout of the clips reaches a 48 kHz stereo output; the audio of a file
// with programs comes from the first program that has audio.
TEST(AudioItemTest, EveryCodecRateAndLayoutReachesTheOutput) {
    struct {
        const char* clip;
        int channels, rate;
    } cases[] = {{"ramp25.mp4", 2, 48000},       {"ramp25.flv", 2, 44100},      {"ramp25_mpeg2.ts", 6, 48000},
                 {"ramp25_mpeg4.mkv", 1, 48000}, {"ramp50_hevc.mkv", 1, 44100}, {"tone44k.wav", 2, 44100},
                 {"tone48k.mp3", 2, 48000},      {"programs.ts", 2, 48000}};
    for (const auto& c : cases) {
        Item a;
        a.Open(c.clip, Planar16(2, 3));
        EXPECT_EQ(a.item->GetFormat()->channels, c.channels) << c.clip;
        EXPECT_EQ(a.item->GetFormat()->sampleRate, c.rate) << c.clip;
        const std::vector<int> peaks = a.Peaks(50);
        for (int k = 3; k < 45; ++k) ASSERT_GT(peaks[size_t(k)], kLoud) << c.clip << " read " << k;
    }
}

TEST(AudioItemTest, ALateStartGivesSilenceFirstAndAnEndGivesSilenceAfter) {
    Item late;
    late.Open("late_audio.ts", Planar16(2, 3));
    const std::vector<int> peaks = late.Peaks(80);
    for (int k = 0; k < 24; ++k) EXPECT_EQ(peaks[size_t(k)], 0) << k;
    for (int k = 27; k < 70; ++k) EXPECT_GT(peaks[size_t(k)], kLoud) << k;
    for (int k = 77; k < 80; ++k) EXPECT_EQ(peaks[size_t(k)], 0) << "after the end, read " << k;
}

TEST(AudioItemTest, SeekDropsTheSamplesBeforeTheTarget) {
    Item a;
    a.Open("sync_pcm.mkv", Planar16(2, 3));
    a.Peaks(3);
    ASSERT_EQ(a.item->Seek(2 * kTicksPerSecond), CLIP_OK);
    EXPECT_EQ(a.item->GetPosition(), 2 * kTicksPerSecond);
    const std::vector<int> peaks = a.Peaks(30);
    EXPECT_LT(peaks[24], kLoud / 4);
    EXPECT_GT(peaks[25], kLoud) << "the beep at 3 s";
    EXPECT_LT(peaks[27], kLoud / 4);
}

// The sound of a clip cut at 1.5 s without re-encoding, and of one shifted 80 ms earlier, starts
// at the clip's start: what the edit list puts before it is left out, also the front of the
// frame that the start falls in. Their 1 kHz bursts, made every 0.4 s, start where they were
// made, to a few samples (one 1.6 s into the uncut clip 0.1 s after the cut).
TEST(AudioItemTest, TheSoundOfACutClipStartsAtTheCut) {
    struct {
        const char* clip;
        int firstBurst;  // 48 kHz samples from the start
    } cases[] = {{"cut_h264.mp4", 4800}, {"shifted_h264.mp4", 15360}};
    constexpr int kReads = 25, kBurstLevel = 8000, kBurstEvery = 19200;
    for (const auto& c : cases) {
        Item a;
        a.Open(c.clip, Planar16(2, 3));
        std::vector<int> onsets;
        int last = -kBurstEvery;
        for (int k = 0; k < kReads; ++k) {
            AudioBuffer b(2, 1920, 48000);
            a.item->ReadSamples(&b.Sample());
            for (int i = 0; i < 1920; ++i) {
                if (std::abs(b.At(0, i)) <= kBurstLevel) continue;
                if (1920 * k + i - last > kBurstEvery / 2) onsets.push_back(1920 * k + i);
                last = 1920 * k + i;
            }
        }
        ASSERT_GE(onsets.size(), 2u) << c.clip;
        for (size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(onsets[i], c.firstBurst + int(i) * kBurstEvery, 8) << c.clip << " burst " << i;
    }
}

TEST(AudioItemTest, AMonoSourceLandsInPlaneZeroOfAFivePointOneOutput) {
    Item a;
    a.Open("ramp25_mpeg4.mkv", Planar16(6, 0x3F));
    AudioBuffer b(6, 1920, 48000);
    a.item->ReadSamples(&b.Sample());
    a.item->ReadSamples(&b.Sample());
    EXPECT_GT(b.Peak(0), kLoud);
    for (int c = 1; c < 6; ++c) EXPECT_EQ(b.Peak(c), 0) << c;
    EXPECT_EQ(b.Sample().valid_channels, 1);
    EXPECT_TRUE(b.GuardsIntact());
}

// The stream's times jump 8 s after 1 s: the clock re-synchronises through silence.
TEST(AudioItemTest, ATimestampJumpResynchronisesTheClock) {
    Item a;
    a.Open("jump.ts", Planar16(2, 3));
    const std::vector<int> peaks = a.Peaks(260);
    for (int k = 2; k < 22; ++k) EXPECT_GT(peaks[size_t(k)], kLoud) << k;
    for (int k = 26; k < 222; ++k) ASSERT_EQ(peaks[size_t(k)], 0) << k;
    for (int k = 226; k < 245; ++k) EXPECT_GT(peaks[size_t(k)], kLoud) << k;
}

TEST(AudioItemTest, InterleavedOutputAndRefusals) {
    Item a;
    AUDIO_FORMAT out = Planar16(2, 3);
    out.sampleFormat = 1;  // 16-bit interleaved: one plane
    a.Open("tone48k.mp3", out);
    AudioBuffer b(1, 3840, 48000);  // two channels in one plane
    b.Sample().width = 1920;
    a.item->ReadSamples(&b.Sample());
    a.item->ReadSamples(&b.Sample());
    EXPECT_GT(b.Peak(0), kLoud);
    EXPECT_TRUE(b.GuardsIntact());

    Item none;
    EXPECT_EQ(none.item->Open(ClipPath("ramp25_silent.mp4").c_str(), -1), CLIP_E_NO_STREAM);
    EXPECT_EQ(none.item->GetState(), CLIP_STATE_FAILED);
    EXPECT_EQ(none.item->Start(), CLIP_E_FAIL);
    EXPECT_EQ(none.item->Open(L"Z:\\no\\such.mp3", -1), CLIP_E_OPEN_INPUT);
    EXPECT_EQ(none.item->Open(ClipPath("tone48k.mp3").c_str(), 4), CLIP_E_NO_STREAM);
}

}  // namespace
