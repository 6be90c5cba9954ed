// The library's exports through libTestSignal.dll, as the test application binds them.
#include "testsignal/testsignal.h"

#include <windows.h>

#include "testsignal/decoder_sequences.h"
#include "testsignal/display_adapters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LibraryExportsTest, SupportedSequencesAnswerTheCountAndCopyOnlyWhenTheyFit) {
    const int n = GetSupportVideoModuleSequence(nullptr, 0);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 5);
    EXPECT_EQ(GetSupportVideoModuleSequence(nullptr, 100), n);

    std::vector<int> ids(size_t(n), -7);
    EXPECT_EQ(GetSupportVideoModuleSequence(ids.data(), n), n);
    // This machine's adapters, judged by the rule (Wine names an NVIDIA adapter here).
    EXPECT_EQ(ids, SupportedSequencesFor(DisplayAdapterDescriptions()));

    std::vector<int> small(size_t(n), -7);
    EXPECT_EQ(GetSupportVideoModuleSequence(small.data(), n - 1), n);
    EXPECT_EQ(small, std::vector<int>(size_t(n), -7));

    // The list is built once: a later call gives the same ids.
    std::vector<int> again(size_t(n), -7);
    GetSupportVideoModuleSequence(again.data(), n);
    EXPECT_EQ(again, ids);
}

TEST(LibraryExportsTest, SequenceNamesAreStaticAndBounded) {
    EXPECT_EQ(GetVideoModuleSequenceName(-1), nullptr);
    EXPECT_EQ(GetVideoModuleSequenceName(5), nullptr);
    EXPECT_STREQ(GetVideoModuleSequenceName(0), L"Nvidia->Intel QSV->CPU");
    EXPECT_STREQ(GetVideoModuleSequenceName(4), L"Intel QSV->CPU");
    for (int id = 0; id < 5; ++id) EXPECT_EQ(GetVideoModuleSequenceName(id), GetVideoModuleSequenceName(id));
}

TEST(LibraryExportsTest, FactoriesHandOutObjectsThatReleaseThemselves) {
    IVideoGenerator* video = VideoGenerator_CreateInstance();
    IAudioGenerator* audio = AudioGenerator_CreateInstance();
    ITimeCodeGenerator* timecode = TimeCodeGenerator_CreateInstance();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(timecode, nullptr);
    EXPECT_EQ(video->GetPattern(), 0);
    EXPECT_EQ(video->Release(), 0);
    EXPECT_EQ(audio->Release(), 0);
    EXPECT_EQ(timecode->Release(), 0);
    IClipDecoder* clip = ClipDecoder_CreateInstance();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetState(), CLIP_STATE_CLOSED);
    EXPECT_EQ(clip->GetDecoderKind(), VIDEO_DECODER_SOFTWARE);
    EXPECT_EQ(clip->Release(), 0);
}

// The library folder reaches the video generator: "test_pattern.bmp" beside the DLL is shown.
TEST(LibraryExportsTest, TestPatternBesideTheLibraryIsShown) {
    const uint32_t uyvy = 'U' | 'Y' << 8 | 'V' << 16 | uint32_t('Y') << 24;
    IVideoGenerator* video = VideoGenerator_CreateInstance();
    ASSERT_TRUE(video->Init(320, 180, uyvy));
    std::vector<uint8_t> frame(320 * 180 * 2, 0);
    video->SetPattern(3);
    EXPECT_EQ(video->GetPattern(), 3);
    ASSERT_TRUE(video->GetFrame(frame.data(), 320, 180));
    // The pattern has a white border: the first line is white luma.
    for (int x = 8; x < 312; ++x) EXPECT_GT(frame[size_t(x) * 2 + 1], 200) << x;
    video->Release();
}

}  // namespace
