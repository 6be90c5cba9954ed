// The output engine in-process under several host threads at once: frames and audio scheduled
// while others start, stop, flush, enable and disable, with the fake card asking at its pace.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "decklink/engine/engine_capacity.h"
#include "decklink/engine/tests/playout_test_host.h"
#include "tests/support/wait_until.h"

namespace dlktest {
namespace {

const DWORD kRunMs = 3000;

// What happened to each frame number, and every stop, in the shared order of events.
struct RECORD {
    std::mutex mutex;
    std::map<int64_t, int64_t> accepted;  // number -> the order number after its schedule returned
    std::vector<std::pair<int64_t, int64_t>> stops;  // called, returned
};

// One of the controls a host thread makes, at random.
void Control(IDeckLinkOutput* output, std::mt19937& random, RECORD* record) {
    switch (random() % 8) {
    case 0:
    case 1:
        output->StartScheduledPlayback(0, 50, 1.0);
        break;
    case 2:
    case 3: {
        int64_t called = NextSequence();
        output->StopScheduledPlayback(0, nullptr, 50);
        std::lock_guard<std::mutex> lock(record->mutex);
        record->stops.push_back({called, NextSequence()});
        break;
    }
    case 4:
        output->FlushBufferedAudioSamples();
        break;
    case 5:
        output->DisableAudioOutput();
        output->EnableAudioOutput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2, bmdAudioOutputStreamContinuous);
        break;
    case 6: {
        // A disable while playing flushes the queue as a stop does.
        int64_t called = NextSequence();
        output->DisableVideoOutput();
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->stops.push_back({called, NextSequence()});
        }
        output->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault);
        break;
    }
    default:
        output->BeginAudioPreroll();
        output->EndAudioPreroll();
        break;
    }
}

// For a few seconds, two threads schedule frames (each frame again once it has come back) and
// audio, two start, stop, flush, enable and disable at random, and one asks the counts and the
// clocks. Then: every accepted frame came back exactly once and its references too, the card
// never showed a frame of a playback that a stop had ended once a later send began, and
// nothing is left queued.
TEST(PlayoutCoreConcurrent, HostThreadsRacingControlsLoseNoFrameAndMixNoPlaybacks) {
    CFakeCard_t card;
    CPlayoutTestHost_t host(card, bmdModeHD720p50, 32);
    IDeckLinkOutput* output = host.Output();
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->EnableVideoOutput(bmdModeHD720p50, bmdVideoOutputFlagDefault), S_OK);
    ASSERT_EQ(output->EnableAudioOutput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2, bmdAudioOutputStreamContinuous), S_OK);

    std::mutex free_mutex;
    std::vector<int> free_frames;
    for (int i = 0; i < host.FrameCount(); ++i) free_frames.push_back(i);
    std::map<IDeckLinkVideoFrame*, int> index_of;
    for (int i = 0; i < host.FrameCount(); ++i) index_of[host.Frame(i)] = i;
    host.m_onCompleted = [&](IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult) {
        std::lock_guard<std::mutex> lock(free_mutex);
        free_frames.push_back(index_of[frame]);
    };
    RECORD record;
    std::atomic<int64_t> numbers{0};
    std::atomic<bool> run{true};
    card.Pace(1);

    auto scheduler = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<int16_t> audio(960 * 2, 1);
        while (run) {
            int index = -1;
            {
                std::lock_guard<std::mutex> lock(free_mutex);
                if (!free_frames.empty()) {
                    index = free_frames.back();
                    free_frames.pop_back();
                }
            }
            unsigned int written = 0;
            output->ScheduleAudioSamples(audio.data(), 960, 0, 0, &written);
            if (index < 0) {
                Sleep(1);
                continue;
            }
            int64_t number = ++numbers;
            if (host.Schedule(index, number, random() % 2 ? -1 : number % 500) == S_OK) {
                std::lock_guard<std::mutex> lock(record.mutex);
                record.accepted[number] = NextSequence();
            } else {
                std::lock_guard<std::mutex> lock(free_mutex);
                free_frames.push_back(index);
            }
        }
    };
    auto controller = [&](unsigned seed) {
        std::mt19937 random(seed);
        while (run) {
            Control(output, random, &record);
            Sleep(random() % 20);
        }
    };
    auto asker = [&] {
        while (run) {
            unsigned int count = 0;
            BMDTimeValue time = 0, in_frame = 0, per_frame = 0;
            BOOL running = FALSE;
            output->GetBufferedVideoFrameCount(&count);
            output->GetBufferedAudioSampleFrameCount(&count);
            output->GetScheduledStreamTime(50, &time, nullptr);
            output->GetHardwareReferenceClock(50, &time, &in_frame, &per_frame);
            output->GetFrameCompletionReferenceTimestamp(nullptr, 50, &time);
            output->IsScheduledPlaybackRunning(&running);
            Sleep(1);
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(scheduler, 1u);
    threads.emplace_back(scheduler, 2u);
    threads.emplace_back(controller, 3u);
    threads.emplace_back(controller, 4u);
    threads.emplace_back(asker);
    Sleep(kRunMs);
    run = false;
    for (std::thread& thread : threads) thread.join();
    card.Pace(0);
    output->StopScheduledPlayback(0, nullptr, 50);
    output->DisableVideoOutput();
    output->DisableAudioOutput();

    ASSERT_TRUE(host.WaitCompletions(record.accepted.size(), 5000));
    std::map<int64_t, int> completed;
    for (const HOST_COMPLETION& completion : host.Completions()) ++completed[completion.number];
    for (const auto& accepted : record.accepted) EXPECT_EQ(completed[accepted.first], 1) << "frame " << accepted.first;
    EXPECT_EQ(completed.size(), record.accepted.size()) << "only accepted frames come back";
    // The last completion's frame is let go of once its callback has returned.
    EXPECT_TRUE(qctest::WaitUntil([&] { return host.FramesReturned(); }, 2000));
    size_t shown = 0;
    for (const FAKE_BLOCK& block : card.Blocks()) {
        auto accepted = record.accepted.find(block.number);
        if (accepted == record.accepted.end()) continue;
        ++shown;
        for (const auto& stop : record.stops)
            EXPECT_FALSE(accepted->second < stop.first && stop.second < block.begun)
                << "frame " << block.number << " of a playback stopped at " << stop.first << " shown in send "
                << block.send;
    }
    int items[ITEM_STATE_COUNT];
    host.Engine()->CountItemStates(items);
    EXPECT_EQ(items[ITEM_FREE], kVideoPoolItems) << "every item free";
    unsigned int buffered = 1;
    output->GetBufferedAudioSampleFrameCount(&buffered);
    EXPECT_EQ(buffered, 0u);
    // The run did what it is for, however slow the machine: frames shown in several sends,
    // stops among them.
    EXPECT_GT(record.stops.size(), 5u);
    EXPECT_GT(card.Sends(), 2);
    EXPECT_GT(shown, 0u);
    EXPECT_TRUE(host.ReleaseEngine());
}

}  // namespace
}  // namespace dlktest
