// The output engine's callbacks in-process on the fake card, with a host that plays as GUI
// playout programs do: 1080p60 from 16 frames recycled from the completions, timestamped stereo
// audio topped up to half a second from the audio callback, and a screen preview that takes as
// long as a window paint (30 ms). A slow preview costs previews, never completions or audio; a
// host that ends the output from inside its preview still ends cleanly.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "decklink/engine/tests/playout_test_host.h"

namespace dlktest {
namespace {

const int kFrames = 16;
const uint32_t kSamplesPerFrame = 800;  // at 60 frames a second
const uint32_t kAudioAhead = 24000;     // half a second
const DWORD kPreviewMs = 30;
const DWORD kCardPeriodMs = 16;

// What the host had seen when it looked: the blocks the card took, then the completions and
// the audio requests made by then.
struct SEEN {
    size_t blocks;
    std::vector<HOST_COMPLETION> completions;
    int audio_requests;
    std::vector<FAKE_BLOCK> taken;
};

// How a host ends the output from inside its preview.
enum END_KIND { END_STOP, END_DISABLE, END_RELEASE };

class PlayoutCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_output = m_host.Output();
        ASSERT_NE(m_output, nullptr);
        for (int i = 0; i < kFrames; ++i) m_index[m_host.Frame(i)] = i;
        m_host.m_onCompleted = [this](IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult) {
            ScheduleNext(m_index[frame]);
        };
        m_host.m_onRender = [this](BOOL) {
            if (!m_bDone) TopUpAudio();
        };
        m_host.m_onDraw = [this](IDeckLinkVideoFrame* frame) { Draw(frame); };
        ASSERT_EQ(m_output->EnableVideoOutput(bmdModeHD1080p6000, bmdVideoOutputFlagDefault), S_OK);
        ASSERT_EQ(m_output->EnableAudioOutput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2,
                                              bmdAudioOutputStreamTimestamped),
                  S_OK);
        for (int i = 0; i < kFrames; ++i) ScheduleNext(i);
        TopUpAudio();
    }
    void TearDown() override {
        m_card.Pace(0);
        EXPECT_TRUE(m_host.ReleaseEngine()) << "the engine's threads ended";
        EXPECT_TRUE(m_host.FramesReturned());
    }

    // Frame `index` scheduled again with the next number, at that number's time.
    void ScheduleNext(int index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bDone) return;
        const int64_t number = m_llNext++;
        if (m_host.Schedule(index, number, number) == S_OK) m_accepted.insert(number);
    }
    void TopUpAudio() {
        std::lock_guard<std::mutex> lock(m_audioMutex);
        std::vector<int16_t> samples(size_t(kSamplesPerFrame) * 2, 1000);
        unsigned int buffered = 0;
        m_output->GetBufferedAudioSampleFrameCount(&buffered);
        for (; buffered < kAudioAhead; buffered += kSamplesPerFrame) {
            unsigned int written = 0;
            if (m_output->ScheduleAudioSamples(samples.data(), kSamplesPerFrame, BMDTimeValue(m_llSamples), 48000,
                                               &written) != S_OK ||
                written == 0)
                break;
            m_llSamples += written;
        }
    }
    // The preview takes its time, and checks that the frame it was given stayed as it was.
    void Draw(IDeckLinkVideoFrame* frame) {
        const int64_t number = CPlayoutTestHost_t::NumberOf(frame);
        Sleep(kPreviewMs);
        bool end = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (CPlayoutTestHost_t::NumberOf(frame) != number) ++m_nChangedUnderPreview;
            m_previewed.push_back(number);
            // From here on the host schedules nothing; the engine's callbacks may wait for this
            // lock, so the end comes after it.
            end = m_nEndAfterMs && GetTickCount64() - m_llStarted >= m_nEndAfterMs && !m_bDone.exchange(true);
        }
        if (!end) return;
        m_atEnd = Look();
        End();
    }
    void End() {
        if (m_end == END_STOP) {
            m_output->StopScheduledPlayback(0, nullptr, 60);
        } else if (m_end == END_DISABLE) {
            m_output->DisableVideoOutput();
            m_output->DisableAudioOutput();
        } else {
            m_host.LetGoOfEngine();
        }
    }
    void Play() {
        m_llStarted = GetTickCount64();
        ASSERT_EQ(m_output->StartScheduledPlayback(0, 60, 1.0), S_OK);
        m_card.Pace(kCardPeriodMs);
    }
    SEEN Look() {
        SEEN seen;
        seen.taken = m_card.Blocks();
        seen.blocks = seen.taken.size();
        seen.completions = m_host.Completions();
        seen.audio_requests = m_host.RenderCalls(false);
        return seen;
    }
    // Until the host looked: every frame completed as it went, none late or dropped, an audio
    // request for about every block, and no block without the host's audio; some previews,
    // each of a frame that stayed whole for the call, in the order shown. A loaded machine
    // that holds the engine's threads back for longer than the host keeps ahead costs a few
    // blocks, never a share of them.
    void ExpectPlayoutKeptPace(const SEEN& seen) {
        ASSERT_GE(seen.blocks, 40u) << "the card took blocks at its pace";
        const size_t slack = seen.blocks / 25;
        EXPECT_GE(seen.completions.size() + 4, seen.blocks) << "completed as the card took them";
        size_t late = 0, dropped = 0;
        for (const HOST_COMPLETION& completion : seen.completions) {
            late += completion.result == bmdOutputFrameDisplayedLate;
            dropped += completion.result == bmdOutputFrameDropped;
        }
        EXPECT_LE(late + dropped, slack) << late << " late, " << dropped << " dropped";
        EXPECT_GE(size_t(seen.audio_requests) * 2, seen.blocks) << "audio asked for at the card's rate";
        size_t silent = 0;
        for (const FAKE_BLOCK& block : seen.taken) silent += block.silent;
        EXPECT_LE(silent, slack) << "of " << seen.blocks << " blocks";
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_GE(m_previewed.size(), 5u);
        EXPECT_EQ(m_nChangedUnderPreview, 0) << "a previewed frame changed during its call";
        for (size_t i = 1; i < m_previewed.size(); ++i) EXPECT_LT(m_previewed[i - 1], m_previewed[i]) << i;
    }

    CFakeCard_t m_card;
    CPlayoutTestHost_t m_host{m_card, bmdModeHD1080p6000, kFrames};
    IDeckLinkOutput* m_output = nullptr;
    std::map<IDeckLinkVideoFrame*, int> m_index;
    std::mutex m_mutex;  // the frames' numbers and what the preview saw
    int64_t m_llNext = 0;
    std::set<int64_t> m_accepted;
    std::vector<int64_t> m_previewed;
    int m_nChangedUnderPreview = 0;
    std::mutex m_audioMutex;
    int64_t m_llSamples = 0;
    std::atomic<bool> m_bDone{false};  // the host schedules nothing more (set under m_mutex)
    uint64_t m_llStarted = 0;
    DWORD m_nEndAfterMs = 0;  // the preview ends the output once this long has played
    END_KIND m_end = END_STOP;
    SEEN m_atEnd;
};

TEST_F(PlayoutCallbacksTest, ASlowPreviewCostsPreviewsNeverCompletionsOrAudio) {
    Play();
    Sleep(3000);
    SEEN seen = Look();
    ExpectPlayoutKeptPace(seen);
    m_bDone = true;
    ASSERT_EQ(m_output->StopScheduledPlayback(0, nullptr, 60), S_OK);
    ASSERT_TRUE(m_host.WaitStops(1, 5000));
}

class PlayoutCallbacksEndTest : public PlayoutCallbacksTest, public ::testing::WithParamInterface<END_KIND> {};

// Stopped, disabled or released from inside the preview: playback ends, every frame the host
// scheduled comes back once before the end is reported, and the engine's threads end.
TEST_P(PlayoutCallbacksEndTest, AHostThatEndsTheOutputFromInsideItsPreviewEndsCleanly) {
    m_end = GetParam();
    m_nEndAfterMs = 1500;
    Play();
    ASSERT_TRUE(m_host.WaitStops(1, 10000)) << "playback ended";
    ExpectPlayoutKeptPace(m_atEnd);
    std::map<int64_t, int> completed;
    for (const HOST_COMPLETION& completion : m_host.Completions()) {
        ++completed[completion.number];
        EXPECT_LT(completion.sequence, m_host.Stops()[0]);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int64_t number : m_accepted) EXPECT_EQ(completed[number], 1) << "frame " << number;
}

std::string EndName(const ::testing::TestParamInfo<END_KIND>& info) {
    const char* const kNames[] = {"Stop", "Disable", "Release"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(FromThePreview, PlayoutCallbacksEndTest, ::testing::Values(END_STOP, END_DISABLE, END_RELEASE),
                         EndName);

}  // namespace
}  // namespace dlktest
