// The fixture of the output engine's in-process playout tests: a host of 12 numbered frames at
// 720p50 on the fake card, with the steps those tests share.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "decklink/engine/playout_item.h"
#include "decklink/engine/tests/playout_test_host.h"

namespace dlktest {

class PlayoutCoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_host.Output(), nullptr); }
    void TearDown() override {
        m_card.Pace(0);
        m_card.Unstall();
        EXPECT_TRUE(m_host.ReleaseEngine()) << "the engine's threads ended";
        EXPECT_TRUE(m_host.FramesReturned());
    }
    IDeckLinkOutput* Output() { return m_host.Output(); }
    // Video on at 720p50 and n frames numbered 0..n-1 scheduled at their times.
    void Queue(int n) {
        ASSERT_EQ(Output()->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
        for (int i = 0; i < n; ++i) ASSERT_EQ(m_host.Schedule(i, i, i), S_OK);
    }
    // Playback started from stream time 0 and its first block taken (it goes out unasked).
    void Start() {
        size_t before = m_card.BlockCount();
        ASSERT_EQ(Output()->StartScheduledPlayback(0, 50, 1.0), S_OK);
        ASSERT_TRUE(m_card.WaitBlocks(before + 1, 2000));
    }
    // The card asks for one block at a time until it has taken count.
    void TakeBlocks(size_t count) {
        for (size_t taken; (taken = m_card.BlockCount()) < count;) {
            m_card.Request();
            ASSERT_TRUE(m_card.WaitBlocks(taken + 1, 2000)) << "block " << taken;
        }
    }
    // Audio on: two channels of 16-bit samples.
    void EnableAudio() {
        ASSERT_EQ(Output()->EnableAudioOutput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2, bmdAudioOutputStreamContinuous), S_OK);
    }
    void ScheduleAudio(uint32_t count, int16_t value, int64_t at_frame) {
        unsigned int written = 0;
        ASSERT_EQ(m_host.ScheduleAudio(count, value, at_frame, &written), S_OK);
        ASSERT_EQ(written, count);
    }
    std::vector<int64_t> Numbers() {
        std::vector<int64_t> numbers;
        for (const FAKE_BLOCK& block : m_card.Blocks()) numbers.push_back(block.number);
        return numbers;
    }
    int ItemsIn(ITEM_STATE state) {
        int counts[ITEM_STATE_COUNT];
        m_host.Engine()->CountItemStates(counts);
        return counts[state];
    }

    CFakeCard_t m_card;
    CPlayoutTestHost_t m_host{m_card, bmdModeHD720p50, 12};
};

}  // namespace dlktest
