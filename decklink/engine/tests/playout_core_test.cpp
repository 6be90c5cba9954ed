// The output engine in-process on the fake card: the life of its items, scheduled playout from
// the host's own frames, and the stops, flushes and disables that race a playback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "decklink/engine/engine_capacity.h"
#include "decklink/engine/tests/host_fakes.h"
#include "decklink/engine/tests/playout_core_fixture.h"
#include "tests/support/wait_until.h"

namespace dlktest {
namespace {

// The table of moves, read as the life of an item.
TEST(PlayoutCoreItem, AnItemMovesOnlyAlongItsLife) {
    const struct {
        ITEM_STATE from;
        std::vector<ITEM_STATE> to;
    } legal[] = {
        {ITEM_FREE, {ITEM_QUEUED}},
        {ITEM_QUEUED, {ITEM_SENDING, ITEM_COMPLETED}},
        {ITEM_SENDING, {ITEM_ON_CARD, ITEM_COMPLETED}},
        {ITEM_ON_CARD, {ITEM_SENDING, ITEM_COMPLETED}},
        {ITEM_COMPLETED, {ITEM_FREE}},
    };
    for (const auto& row : legal) {
        for (int to = 0; to < ITEM_STATE_COUNT; ++to) {
            bool want = false;
            for (ITEM_STATE allowed : row.to) want = want || allowed == to;
            EXPECT_EQ(IsLegalMove(row.from, ITEM_STATE(to)), want)
                << ItemStateName(row.from) << " -> " << ItemStateName(ITEM_STATE(to));
        }
    }
    EXPECT_FALSE(IsLegalMove(ITEM_STATE(-1), ITEM_FREE));
    EXPECT_FALSE(IsLegalMove(ITEM_FREE, ITEM_STATE_COUNT));
}

// Frames in the output's format go to the card from the host's own bytes, in order; when the
// queue runs dry the last picture repeats from the engine's own copy and its frame comes back.
// Each frame comes back once, the one shown last as soon as the next block took another picture.
TEST_F(PlayoutCoreTest, FramesGoOutFromTheHostsBytesAndComeBackOnceEach) {
    Queue(6);
    Start();
    TakeBlocks(9);
    std::vector<FAKE_BLOCK> blocks = m_card.Blocks();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(blocks[size_t(i)].number, i < 6 ? i : 5) << "block " << i;
        void* bytes = nullptr;
        m_host.Frame(i < 6 ? i : 5)->GetBytes(&bytes);
        EXPECT_EQ(blocks[size_t(i)].video == bytes, i < 6) << "block " << i << ": the host's bytes, then a copy";
    }
    ASSERT_TRUE(m_host.WaitCompletions(6, 2000));
    std::vector<HOST_COMPLETION> completions = m_host.Completions();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(completions[size_t(i)].number, i);
        EXPECT_EQ(completions[size_t(i)].result, bmdOutputFrameCompleted);
    }
    // The pump lets go of a frame once its completion has returned, and the preview draws on
    // its own thread: both are waited for.
    EXPECT_TRUE(qctest::WaitUntil([&] { return m_host.FramesReturned(); }, 2000)) << "the repeat holds no frame";
    EXPECT_TRUE(qctest::WaitUntil([&] { return m_host.Previews() >= 1; }, 2000));
    EXPECT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
    ASSERT_TRUE(m_host.WaitStops(1, 2000));
    EXPECT_EQ(m_host.Completions().size(), 6u) << "nothing more to report at the stop";
    EXPECT_EQ(ItemsIn(ITEM_FREE), kVideoPoolItems);
}

// Frames in another format are converted as they are sent, into a few pictures of the engine's
// own: however deep the queue, the engine's picture memory stays that of a few frames.
TEST_F(PlayoutCoreTest, FramesOfAnotherFormatAreConvertedAsTheyAreSentIntoAFewPictures) {
    ASSERT_EQ(Output()->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
    std::vector<std::unique_ptr<CTestVideoFrame_t>> frames;
    for (int i = 0; i < 40; ++i) {
        frames.emplace_back(new CTestVideoFrame_t(1280, 720, 1280 * 4, bmdFormat8BitBGRA));
        ASSERT_EQ(Output()->ScheduleVideoFrame(frames.back().get(), i, 1, 50), S_OK);
    }
    EXPECT_EQ(m_host.Engine()->PicturesMade(), 0) << "nothing is copied when a frame is scheduled";
    Start();
    TakeBlocks(30);
    for (const FAKE_BLOCK& block : m_card.Blocks()) {
        void* bytes = nullptr;
        frames[0]->GetBytes(&bytes);
        EXPECT_NE(block.video, bytes);
        EXPECT_EQ(block.video_len, 1280u * 720 * 2);
    }
    EXPECT_LE(m_host.Engine()->PicturesMade(), 4);
    ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
    ASSERT_TRUE(m_host.WaitStops(1, 2000));
    for (const std::unique_ptr<CTestVideoFrame_t>& frame : frames) {
        frame->AddRef();
        EXPECT_EQ(frame->Release(), 1u) << "every frame came back";
    }
}

// A block the card refuses costs its frame, reported dropped; the last picture fills in until
// the next frame's time, and playout goes on.
TEST_F(PlayoutCoreTest, ABlockTheCardRefusesDropsItsFrameAndPlayoutGoesOn) {
    Queue(5);
    Start();
    m_card.FailNext(1, 7);
    m_card.Request();
    ASSERT_TRUE(qctest::WaitUntil([&] { return m_card.FailsLeft() == 0; }, 2000));
    TakeBlocks(4);
    EXPECT_EQ(Numbers(), (std::vector<int64_t>{0, 0, 2, 3}));
    ASSERT_TRUE(m_host.WaitCompletions(3, 2000));
    std::vector<HOST_COMPLETION> of_one = m_host.CompletionsOf(1);
    ASSERT_EQ(of_one.size(), 1u);
    EXPECT_EQ(of_one[0].result, bmdOutputFrameDropped);
    ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
}

// Frames still queued at a stop, or when video is disabled while the audio plays on, come back
// flushed, each once and before the end of playback is reported; the frame shown comes back as
// shown.
TEST_F(PlayoutCoreTest, QueuedFramesComeBackFlushedBeforePlaybackHasStopped) {
    for (bool disable_video : {false, true}) {
        SCOPED_TRACE(disable_video ? "disable video" : "stop");
        Queue(10);
        EnableAudio();
        ScheduleAudio(48000, 100, 0);
        size_t before = m_host.Completions().size();
        Start();
        TakeBlocks(m_card.BlockCount() + 2);
        if (disable_video) {
            ASSERT_EQ(Output()->DisableVideoOutput(), S_OK);
        }
        ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
        ASSERT_TRUE(m_host.WaitStops(disable_video ? 2 : 1, 2000));
        std::vector<HOST_COMPLETION> all = m_host.Completions();
        std::vector<HOST_COMPLETION> completions(all.begin() + long(before), all.end());
        ASSERT_EQ(completions.size(), 10u);
        int shown = 0, flushed = 0;
        for (const HOST_COMPLETION& completion : completions) {
            EXPECT_LT(completion.sequence, m_host.Stops().back());
            shown += completion.result == bmdOutputFrameCompleted;
            flushed += completion.result == bmdOutputFrameFlushed;
        }
        EXPECT_EQ(shown, 3);
        EXPECT_EQ(flushed, 7);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(m_host.CompletionsOf(i).size(), disable_video ? 2u : 1u) << i;
        EXPECT_TRUE(m_host.FramesReturned());
        ASSERT_EQ(Output()->DisableAudioOutput(), S_OK);
    }
}

// A frame whose picture can be read only once the stop has begun, and scheduled while the stop
// ends the card's send, is flushed with the queue: it never reaches the next playback.
TEST_F(PlayoutCoreTest, AFrameScheduledWhileAStopEndsIsFlushedAndNeverPlaysLater) {
    class CSlowFrame_t : public CTestVideoFrame_t {
    public:
        using CTestVideoFrame_t::CTestVideoFrame_t;
        HRESULT STDMETHODCALLTYPE GetBytes(void** buffer) override {
            if (m_bHold.exchange(false)) WaitForSingleObject(m_hGo, 5000);
            return CTestVideoFrame_t::GetBytes(buffer);
        }
        std::atomic<bool> m_bHold{true};
        HANDLE m_hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    };
    Queue(4);
    CSlowFrame_t slow(1280, 720, 2560, bmdFormat8BitYUV);
    const int64_t kSlow = 77;
    memcpy(slow.Line(0), &kSlow, sizeof kSlow);
    Start();
    TakeBlocks(2);
    HRESULT scheduled = E_FAIL;
    std::thread schedule([&] { scheduled = Output()->ScheduleVideoFrame(&slow, 4, 1, 50); });
    m_card.Stall(true);
    std::thread stop([&] { Output()->StopScheduledPlayback(0, nullptr, 50); });
    ASSERT_TRUE(m_card.WaitStalled(2000)) << "the stop ends the card's send";
    SetEvent(slow.m_hGo);
    schedule.join();
    m_card.Unstall();
    stop.join();
    EXPECT_EQ(scheduled, S_OK);
    ASSERT_TRUE(m_host.WaitStops(1, 2000));
    std::vector<HOST_COMPLETION> of_slow = m_host.CompletionsOf(kSlow);
    ASSERT_EQ(of_slow.size(), 1u);
    EXPECT_EQ(of_slow[0].result, bmdOutputFrameFlushed);
    EXPECT_LT(of_slow[0].sequence, m_host.Stops()[0]);

    for (int i = 0; i < 3; ++i) ASSERT_EQ(m_host.Schedule(i, 100 + i, i), S_OK);
    size_t taken = m_card.BlockCount();
    Start();
    TakeBlocks(taken + 3);
    for (int64_t number : Numbers()) EXPECT_NE(number, kSlow);
    EXPECT_EQ(Numbers()[taken], 100) << "the next playback starts with its own first frame";
    ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
    CloseHandle(slow.m_hGo);
}

// A start from another thread while a stop is still ending the card's send waits for the stop,
// and its playback keeps the audio and the times scheduled for it after the stop.
TEST_F(PlayoutCoreTest, AStartDuringAStopWaitsAndKeepsTheAudioAndTimesOfItsPlayback) {
    Queue(4);
    EnableAudio();
    ScheduleAudio(9600, 100, 0);
    Start();
    TakeBlocks(2);
    m_card.Stall(true);
    std::thread stop([&] { Output()->StopScheduledPlayback(0, nullptr, 50); });
    ASSERT_TRUE(m_card.WaitStalled(2000));
    std::atomic<bool> started{false};
    HRESULT start = E_FAIL;
    std::thread restart([&] {
        start = Output()->StartScheduledPlayback(0, 50, 1.0);
        started = true;
    });
    Sleep(100);
    EXPECT_FALSE(started.load()) << "the start waits for the stop";
    m_card.Unstall();
    stop.join();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(m_host.Schedule(i, 200 + i, i), S_OK);
    ScheduleAudio(9600, 300, 0);
    restart.join();
    EXPECT_EQ(start, S_OK);
    ASSERT_TRUE(m_card.WaitBlocks(3, 2000));
    TakeBlocks(5);
    std::vector<FAKE_BLOCK> blocks = m_card.Blocks();
    for (size_t i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].send, 2);
        EXPECT_EQ(blocks[i].number, 200 + int64_t(i) - 2) << "the new playback's frames from its start";
        EXPECT_EQ(blocks[i].first_samples[0], 300) << "with its own audio";
    }
    ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
}

// A flush of the audio in mid-playback, with the audio written on without times, keeps the
// video moving: the audio after it plays from the next block, not from the stream's start.
TEST_F(PlayoutCoreTest, AFlushInMidPlaybackWithUntimedAudioKeepsTheVideoMoving) {
    ASSERT_EQ(Output()->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
    EnableAudio();
    int64_t next = 0;
    // The host keeps six frames and their audio ahead, without times.
    auto top_up = [&] {
        unsigned int buffered = 0;
        Output()->GetBufferedVideoFrameCount(&buffered);
        for (; buffered < 6; ++buffered, ++next) {
            ASSERT_EQ(m_host.Schedule(int(next % m_host.FrameCount()), next, -1), S_OK);
            ScheduleAudio(960, int16_t(next), -1);
        }
    };
    top_up();
    Start();
    for (int i = 0; i < 60; ++i) {
        if (i == 20) {
            ASSERT_EQ(Output()->FlushBufferedAudioSamples(), S_OK);
        }
        top_up();
        TakeBlocks(m_card.BlockCount() + 1);
    }
    std::vector<int64_t> numbers = Numbers();
    int repeats = 0;
    for (size_t i = 1; i < numbers.size(); ++i) repeats += numbers[i] == numbers[i - 1];
    EXPECT_LE(repeats, 2) << "frames shown: " << numbers.front() << ".." << numbers.back();
    EXPECT_GE(numbers.back(), 55);
    ASSERT_EQ(Output()->StopScheduledPlayback(0, nullptr, 50), S_OK);
}

// Audio disabled while playback runs leaves nothing of the queued audio to be sent: the blocks
// after it are silent, in scheduled and in synchronous output alike.
TEST_F(PlayoutCoreTest, AudioDisabledWhilePlayingIsSilentFromTheNextBlock) {
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "scheduled");
        ASSERT_EQ(Output()->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
        EnableAudio();
        size_t first = m_card.BlockCount();
        if (synchronous) {
            unsigned int written = 0;
            std::vector<int16_t> samples(48000 * 2, 500);
            ASSERT_EQ(Output()->DisplayVideoFrameSync(m_host.Frame(0)), S_OK);
            ASSERT_EQ(Output()->WriteAudioSamplesSync(samples.data(), 48000, &written), S_OK);
            TakeBlocks(first + 3);
        } else {
            for (int i = 0; i < 10; ++i) ASSERT_EQ(m_host.Schedule(i, i, i), S_OK);
            ScheduleAudio(48000, 500, 0);
            Start();
            TakeBlocks(first + 3);
        }
        EXPECT_EQ(m_card.Blocks()[first + 2].first_samples[0], 500);
        ASSERT_EQ(Output()->DisableAudioOutput(), S_OK);
        TakeBlocks(first + 6);
        std::vector<FAKE_BLOCK> blocks = m_card.Blocks();
        for (size_t i = first + 3; i < first + 6; ++i) EXPECT_TRUE(blocks[i].silent) << "block " << i;
        synchronous ? Output()->DisableVideoOutput() : Output()->StopScheduledPlayback(0, nullptr, 50);
    }
}

// A frame that DisplayVideoFrameSync cannot show (10-bit RGB, a format it does not convert) is
// refused as ScheduleVideoFrame refuses it: before anything starts when the output is idle, and
// with the picture shown left as it is when it runs.
TEST_F(PlayoutCoreTest, AFrameThatCannotBeShownIsRefusedByDisplayAsBySchedule) {
    const BMDPixelFormat k10BitRGB = BMDPixelFormat(0x72323130);  // 'r210'
    CTestVideoFrame_t rgb(1280, 720, 1280 * 4, k10BitRGB);
    ASSERT_EQ(Output()->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
    const HRESULT scheduled = Output()->ScheduleVideoFrame(&rgb, 0, 1, 50);
    EXPECT_EQ(scheduled, E_INVALIDARG);
    EXPECT_EQ(Output()->DisplayVideoFrameSync(&rgb), scheduled);
    EXPECT_EQ(m_card.Sends(), 0) << "nothing started for it";
    const int64_t kShown = 5;
    memcpy(m_host.Frame(0)->Line(0), &kShown, sizeof kShown);
    ASSERT_EQ(Output()->DisplayVideoFrameSync(m_host.Frame(0)), S_OK);
    TakeBlocks(1);
    EXPECT_EQ(Output()->DisplayVideoFrameSync(&rgb), scheduled);
    TakeBlocks(3);
    EXPECT_EQ(Numbers(), (std::vector<int64_t>{kShown, kShown, kShown}));
    ASSERT_EQ(Output()->DisableVideoOutput(), S_OK);
}

// Display times near 2^62 at a scale of 10^9 play in order, and the stream time, the completion
// time and the stop time come back in that scale as the ms they stand for.
TEST_F(PlayoutCoreTest, TimesNearTwoToTheSixtyTwoAtAScaleOfTenToTheNineComeBackWhole) {
    const BMDTimeScale kScale = 1000000000;
    const BMDTimeValue kFirst = 4611686018424499181, kDuration = kScale / 50;
    const int64_t first_ms = 4611686018424;  // kFirst in ms, rounded
    ASSERT_EQ(Output()->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
    for (int i = 0; i < 6; ++i) {
        memcpy(m_host.Frame(i)->Line(0), &i, sizeof i);
        ASSERT_EQ(Output()->ScheduleVideoFrame(m_host.Frame(i), kFirst + i * kDuration, kDuration, kScale), S_OK);
    }
    ASSERT_EQ(Output()->StartScheduledPlayback(kFirst, kScale, 1.0), S_OK);
    ASSERT_TRUE(m_card.WaitBlocks(1, 2000));
    TakeBlocks(4);
    EXPECT_EQ(Numbers(), (std::vector<int64_t>{0, 1, 2, 3}));
    BMDTimeValue stream = 0, shown = 0, stopped = 0;
    ASSERT_EQ(Output()->GetScheduledStreamTime(kScale, &stream, nullptr), S_OK);
    EXPECT_EQ(stream, (first_ms + 3 * 20) * 1000000) << "the last block's time";
    ASSERT_TRUE(qctest::WaitUntil(
        [&] { return Output()->GetFrameCompletionReferenceTimestamp(nullptr, kScale, &shown) == S_OK && shown > 0; },
        2000));
    EXPECT_GE(shown, first_ms * 1000000);
    EXPECT_LE(shown, stream);
    ASSERT_EQ(Output()->StopScheduledPlayback(0, &stopped, kScale), S_OK);
    EXPECT_EQ(stopped, stream);
}

// A host that frees its callbacks and allocator once its last release returns is never called
// again: the release gives every object of the host's back before it returns, when a preview
// of 200 ms draws and when one still draws past the bound of the release's wait; only that
// DrawFrame's own reference is let go of after.
TEST(PlayoutRelease, TheLastReleaseGivesBackEveryObjectOfTheHostsBeforeItReturns) {
    class CSlowPreview_t : public CTestPreviewCallback {
    public:
        HRESULT STDMETHODCALLTYPE DrawFrame(IDeckLinkVideoFrame*) override {
            Called();
            SetEvent(m_hDrawing);
            if (m_nDrawMs)
                Sleep(m_nDrawMs);
            else
                WaitForSingleObject(m_hGo, 5000);
            return S_OK;
        }
        DWORD m_nDrawMs = 0;  // 0: until m_hGo
        HANDLE m_hDrawing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE m_hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    };
    for (DWORD draw_ms : {200u, 0u}) {
        SCOPED_TRACE(draw_ms ? "a preview of 200 ms" : "a preview that waits for the release");
        CTestVideoCallback completion;
        CTestAudioCallback audio;
        CSlowPreview_t preview;
        preview.m_nDrawMs = draw_ms;
        CTestAllocator allocator;
        {
            CFakeCard_t card;
            CPlayoutTestHost_t host(card, bmdModeHD720p50, 6);
            IDeckLinkOutput* output = host.Output();
            ASSERT_NE(output, nullptr);
            output->SetScheduledFrameCompletionCallback(&completion);
            output->SetAudioCallback(&audio);
            output->SetScreenPreviewCallback(&preview);
            output->SetVideoOutputFrameMemoryAllocator(&allocator);
            IDeckLinkMutableVideoFrame* pooled = nullptr;
            ASSERT_EQ(output->CreateVideoFrame(1280, 720, 2560, bmdFormat8BitYUV, 0, &pooled), S_OK);
            pooled->Release();
            ASSERT_EQ(output->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
            for (int i = 0; i < 6; ++i) ASSERT_EQ(host.Schedule(i, i, i), S_OK);
            ASSERT_EQ(output->StartScheduledPlayback(0, 50, 1.0), S_OK);
            card.Pace(20);
            ASSERT_EQ(WaitForSingleObject(preview.m_hDrawing, 5000), WAIT_OBJECT_0) << "a preview draws";
            host.LetGoOfEngine();
            completion.MarkGone();
            audio.MarkGone();
            preview.MarkGone();
            allocator.MarkGone();
            SetEvent(preview.m_hGo);
            card.Pace(0);
            EXPECT_TRUE(qctest::WaitUntil([&] { return preview.Refs() == 1; }, 5000)) << "the preview's call ended";
        }
        EXPECT_EQ(completion.CallsAfterGone(), 0);
        EXPECT_EQ(audio.CallsAfterGone(), 0);
        EXPECT_EQ(allocator.CallsAfterGone(), 0);
        EXPECT_LE(preview.CallsAfterGone(), 1) << "the release of its own call's reference";
        for (LONG refs : {completion.Refs(), audio.Refs(), preview.Refs(), allocator.Refs()}) EXPECT_EQ(refs, 1);
        CloseHandle(preview.m_hDrawing);
        CloseHandle(preview.m_hGo);
    }
}

}  // namespace
}  // namespace dlktest
