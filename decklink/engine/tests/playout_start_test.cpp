// The start of scheduled playback in-process on the fake card: what the first block waits for,
// and hosts that give their audio only when asked, or none at all.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "decklink/engine/tests/playout_core_fixture.h"
#include "tests/support/bench_clock.h"
#include "tests/support/wait_until.h"

namespace dlktest {
namespace {

// The first block's wait, in frame periods, once its picture is queued.
const int kStartWaitFrames = 3;

// Nothing goes out before the first block's picture is queued; once it is, the first block goes
// out with what has come of the rest, a few frame periods later at the most, silent where no
// audio came. Audio alone has its black picture from the start.
TEST_F(PlayoutCoreTest, TheFirstBlockWaitsForItsPictureAndAFewFramePeriodsAtMostForTheRest) {
    const struct {
        const char* name;
        bool video, audio;
        uint32_t audio_before;  // sample frames queued before the picture
        uint32_t audio_with;    // and with it
        bool waits;             // the rest never comes: the first block waits its bound
        bool silent;
    } cases[] = {
        {"video alone, one frame", true, false, 0, 0, true, true},
        {"video and audio, no audio", true, true, 0, 0, true, true},
        {"video and audio, less audio than the start wants", true, true, 0, 960, true, false},
        {"video and audio, the picture last", true, true, 1920, 0, false, false},
        {"audio alone, no audio", false, true, 0, 0, true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.video) {
            ASSERT_EQ(Output()->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
        } else {
            ASSERT_EQ(Output()->DisableVideoOutput(), S_OK);
        }
        if (row.audio) {
            EnableAudio();
        } else {
            ASSERT_EQ(Output()->DisableAudioOutput(), S_OK);
        }
        const double frame_ms = row.video ? 20 : 40;  // audio alone plays at 1080p25
        const size_t before = m_card.BlockCount();
        double since = qctest::Now();
        ASSERT_EQ(Output()->StartScheduledPlayback(0, 50, 1.0), S_OK);
        if (row.audio_before) ScheduleAudio(row.audio_before, 100, -1);
        if (row.video) {
            Sleep(100);
            EXPECT_EQ(m_card.BlockCount(), before) << "nothing goes out without the first block's picture";
            since = qctest::Now();
            ASSERT_EQ(m_host.Schedule(0, 0, 0), S_OK);
        }
        if (row.audio_with) ScheduleAudio(row.audio_with, 100, -1);
        ASSERT_TRUE(m_card.WaitBlocks(before + 1, 2000)) << "the first block goes out";
        const double waited_ms = (qctest::Now() - since) * 1000;
        if (row.waits) {
            EXPECT_GE(waited_ms, kStartWaitFrames * frame_ms - 1);
        }
        const FAKE_BLOCK first = m_card.Blocks()[before];
        if (row.video) {
            EXPECT_EQ(first.number, 0);
        }
        EXPECT_EQ(first.silent, row.silent);
        ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
    }
}

// A host that sets an audio callback, prerolls nothing and writes a frame's audio whenever it is
// asked, recycling eight frames from their completions: it is asked from the start, so it
// plays at the card's rate, its frames completed as they go and its audio in every block.
TEST_F(PlayoutCoreTest, AHostThatGivesItsAudioOnlyWhenAskedPlaysAtTheFrameRate) {
    std::map<IDeckLinkVideoFrame*, int> index_of;
    for (int i = 0; i < m_host.FrameCount(); ++i) index_of[m_host.Frame(i)] = i;
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> written{0};  // sample frames
    std::atomic<bool> timed{false};
    std::atomic<bool> playing{false};
    // The time by which the asks came more than two block periods apart, which the two blocks of
    // audio that the host keeps ahead do not cover: on a machine that stalls the callback thread,
    // each block period of it may cost a silent block. Asked at the block rate, nothing is lost.
    const double kBlockSeconds = 0.020;
    double last_ask = 0, stalled_seconds = 0;
    m_host.m_onCompleted = [&](IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult) {
        if (!playing) return;
        const int64_t number = next++;
        m_host.Schedule(index_of[frame], number, number);
    };
    m_host.m_onRender = [&](BOOL) {
        const double now = qctest::Now();
        if (playing && last_ask > 0 && now - last_ask > 2 * kBlockSeconds)
            stalled_seconds += now - last_ask - 2 * kBlockSeconds;
        last_ask = now;
        unsigned int buffered = 0;
        Output()->GetBufferedAudioSampleFrameCount(&buffered);
        unsigned int taken = 0;
        if (buffered < 1920 && m_host.ScheduleAudio(960, 100, timed ? written / 960 : -1, &taken) == S_OK)
            written += taken;
    };
    for (bool with_times : {false, true}) {
        SCOPED_TRACE(with_times ? "timestamped" : "continuous");
        timed = with_times;
        written = 0;
        last_ask = stalled_seconds = 0;
        Queue(0);
        EnableAudio();
        for (next = 0; next < 8; ++next) ASSERT_EQ(m_host.Schedule(int(next), next, next), S_OK);
        const size_t before = m_card.BlockCount();
        const size_t completed = m_host.Completions().size();
        const int asked = m_host.RenderCalls(false);
        playing = true;
        ASSERT_EQ(Output()->StartScheduledPlayback(0, 50, 1.0), S_OK);
        m_card.Pace(20);
        EXPECT_TRUE(m_host.WaitCompletions(completed + 1, 1000)) << "completions from within a second";
        BOOL running = FALSE;
        Output()->IsScheduledPlaybackRunning(&running);
        EXPECT_TRUE(running);
        ASSERT_TRUE(m_card.WaitBlocks(before + 50, 10000));
        const std::vector<FAKE_BLOCK> blocks = m_card.Blocks();
        const size_t sent = blocks.size() - before;
        const size_t slack = sent / 25 + 1;
        EXPECT_GE(m_host.Completions().size() - completed + 4, sent) << "completed at the card's rate";
        EXPECT_GE(size_t(m_host.RenderCalls(false) - asked) * 2, sent) << "asked for audio at the block rate";
        size_t silent = 0;
        for (size_t b = before; b < blocks.size(); ++b) silent += blocks[b].silent;
        playing = false;
        m_card.Pace(0);
        ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
        ASSERT_TRUE(m_host.WaitStops(with_times ? 2 : 1, 2000));
        const size_t stalled = size_t(stalled_seconds / kBlockSeconds);
        EXPECT_LE(silent, slack + stalled) << "of " << sent << " blocks, with the host stalled for " << stalled;
    }
    // Nothing calls them now that playback has stopped.
    m_host.m_onCompleted = nullptr;
    m_host.m_onRender = nullptr;
}

// A host that enables audio and writes none plays its frames at the card's rate with silence,
// asked for audio at every block; audio it gives later is heard at its stream time, or without
// a time from the next block on, and the video goes on in step.
TEST_F(PlayoutCoreTest, AHostThatWritesNoAudioPlaysSilenceAndAudioGivenLaterIsHeardAtItsTime) {
    const struct {
        const char* name;
        int64_t at_frame;  // the stream time of the audio given, in frames; -1: none
        size_t heard_from;
    } cases[] = {
        {"timestamped", 6, 6},
        {"continuous", -1, 4},
    };
    size_t stops = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Queue(10);
        EnableAudio();
        const size_t first = m_card.BlockCount();
        const int asked = m_host.RenderCalls(false);
        Start();
        // Requests not yet made count as one: each block's is waited for before the next block.
        for (int b = 1; b <= 4; ++b) {
            TakeBlocks(first + size_t(b));
            EXPECT_TRUE(qctest::WaitUntil([&] { return m_host.RenderCalls(false) >= asked + b; }, 2000))
                << "asked for audio at block " << b;
        }
        ScheduleAudio(3 * 960, 77, row.at_frame);
        TakeBlocks(first + 10);
        const std::vector<FAKE_BLOCK> blocks = m_card.Blocks();
        ASSERT_GE(blocks.size(), first + 10);
        for (size_t i = 0; i < 10; ++i) {
            const FAKE_BLOCK& block = blocks[first + i];
            EXPECT_EQ(block.number, int64_t(i)) << "block " << i << ": one frame a block";
            const bool heard = i >= row.heard_from && i < row.heard_from + 3;
            EXPECT_EQ(block.silent, !heard) << "block " << i;
            if (heard) {
                EXPECT_EQ(block.first_samples[0], 77) << "block " << i;
            }
        }
        ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
        ASSERT_TRUE(m_host.WaitStops(++stops, 2000));
    }
}

}  // namespace
}  // namespace dlktest
