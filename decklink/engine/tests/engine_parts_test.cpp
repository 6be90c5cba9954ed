// The output engine's parts on their own, each from a table of steps.
#include <gtest/gtest.h>

#include <vector>

#include "decklink/engine/completion_queue.h"
#include "decklink/engine/frame_pool.h"
#include "decklink/engine/held_callbacks.h"
#include "decklink/engine/sent_list.h"
#include "decklink/engine/sync_pictures.h"
#include "decklink/engine/tests/host_fakes.h"
#include "decklink/engine/video_frame.h"
#include "decklink/tests/test_video_frame.h"

namespace {

bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Each object held or replaced carries one reference of the holder's; what is taken carries one
// of the taker's; the holder lets go of all at the end.
TEST(HeldCallbacks, HoldOneReferenceOfEachKindAndHandOutAnotherWithWhatIsTaken) {
    CTestVideoCallback video[2];
    CTestAudioCallback audio;
    CTestPreviewCallback preview;
    CTestAllocator allocator;
    {
        CHeldCallbacks_t held;
        ASSERT_TRUE(held.Init());
        const struct {
            const char* step;
            IDeckLinkVideoOutputCallback* set_video;  // -1: leave alone
            LONG video0, video1;
        } steps[] = {
            {"first", &video[0], 2, 1},
            {"the same again", &video[0], 2, 1},
            {"another", &video[1], 1, 2},
            {"none", nullptr, 1, 1},
            {"the first again", &video[0], 2, 1},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.step);
            held.Set(step.set_video);
            EXPECT_EQ(video[0].Refs(), step.video0);
            EXPECT_EQ(video[1].Refs(), step.video1);
            IDeckLinkVideoOutputCallback* taken = held.Take<IDeckLinkVideoOutputCallback>();
            EXPECT_EQ(taken, step.set_video);
            if (taken) {
                EXPECT_EQ(static_cast<CTestVideoCallback*>(taken)->Refs(), step.set_video == &video[0] ? step.video0 + 1
                                                                                                     : step.video1 + 1);
                taken->Release();
            }
        }
        held.Set<IDeckLinkAudioOutputCallback>(&audio);
        held.Set<IDeckLinkScreenPreviewCallback>(&preview);
        held.Set<IDeckLinkMemoryAllocator>(&allocator);
        EXPECT_EQ(held.Take<IDeckLinkAudioOutputCallback>(), &audio);
        EXPECT_EQ(held.Take<IDeckLinkScreenPreviewCallback>(), &preview);
        EXPECT_EQ(held.Take<IDeckLinkMemoryAllocator>(), &allocator);
        EXPECT_EQ(audio.Refs(), 3);  // the holder's and the one taken
        audio.Release();
        preview.Release();
        allocator.Release();
        held.ReleaseAll();
        EXPECT_EQ(held.Take<IDeckLinkVideoOutputCallback>(), nullptr);
        held.Set<IDeckLinkAudioOutputCallback>(&audio);
    }
    for (LONG refs : {video[0].Refs(), video[1].Refs(), audio.Refs(), preview.Refs(), allocator.Refs()})
        EXPECT_EQ(refs, 1) << "the holder's last references went with it";
}

// Frames come off in the order they went on, each with its result and its reference; what is
// left at the end is released, never reported.
TEST(CompletionQueue, HandsFramesBackInOrderWithTheirResultsAndReleasesTheRest) {
    dlktest::CTestVideoFrame_t frames[3] = {{16, 2, 32, bmdFormat8BitYUV}, {16, 2, 32, bmdFormat8BitYUV},
                                            {16, 2, 32, bmdFormat8BitYUV}};
    const BMDOutputFrameCompletionResult results[3] = {bmdOutputFrameCompleted, bmdOutputFrameDisplayedLate,
                                                       bmdOutputFrameDropped};
    CCompletionQueue_t queue;
    ASSERT_TRUE(queue.Init());
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(Signalled(queue.Event()));
    for (int i = 0; i < 3; ++i) {
        frames[i].AddRef();  // the reference the queue takes over
        queue.Push(&frames[i], results[i]);
    }
    EXPECT_TRUE(Signalled(queue.Event()));
    EXPECT_FALSE(Signalled(queue.Event())) << "auto-reset";
    for (int i = 0; i < 2; ++i) {
        COMPLETED_FRAME entry = {};
        ASSERT_TRUE(queue.Pop(&entry));
        EXPECT_EQ(entry.pFrame, &frames[i]);
        EXPECT_EQ(entry.nResult, results[i]);
        entry.pFrame->Release();
    }
    EXPECT_FALSE(queue.Empty());
    queue.ReleaseAll();
    EXPECT_TRUE(queue.Empty());
    COMPLETED_FRAME entry = {};
    EXPECT_FALSE(queue.Pop(&entry));
    for (auto& frame : frames) {
        frame.AddRef();
        EXPECT_EQ(frame.Release(), 1u) << "every reference came back";
    }
}

// After each step: what the preview takes, what goes back with it, and what stays listed.
TEST(SentList, KeepsTheNewestAndHandsThePreviewTheOneBeforeItWithTheOlderOnes) {
    int items[6] = {};
    const struct {
        const char* step;
        int pushes;              // items pushed before the preview step, in order
        int preview;             // index into items, -1: none
        std::vector<int> older;  // given back
        int newest;
    } steps[] = {
        {"one sent", 1, -1, {}, 0},
        {"two sent", 1, 0, {}, 1},
        {"three more before the preview woke", 3, 3, {1, 2}, 4},
        {"nothing new", 0, -1, {}, 4},
        {"one more", 1, 4, {}, 5},
    };
    CSentList_t<int> sent;
    ASSERT_TRUE(sent.Init());
    int next = 0;
    std::vector<int*> older;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        for (int i = 0; i < step.pushes; ++i) sent.Push(&items[next++]);
        if (step.pushes) {
            EXPECT_TRUE(Signalled(sent.Event()));
        }
        int* preview = sent.TakeForPreview(&older);
        EXPECT_EQ(preview, step.preview < 0 ? nullptr : &items[step.preview]);
        ASSERT_EQ(older.size(), step.older.size());
        for (size_t i = 0; i < older.size(); ++i) EXPECT_EQ(older[i], &items[step.older[i]]);
        EXPECT_EQ(sent.Newest(), &items[step.newest]);
    }
    std::deque<int*> rest = sent.TakeAll();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest.front(), &items[5]);
    EXPECT_EQ(sent.Newest(), nullptr);
}

// The sender sees the front picture; the display writes the back one and swaps it in.
TEST(SyncPicturePair, TheSenderSeesTheFrontPictureAndASwapBringsTheBackOne) {
    CSyncPicturePair_t pair;
    ASSERT_TRUE(pair.Init());
    ASSERT_TRUE(pair.Allocate(64));
    uint8_t* const pictures[2] = {pair.Picture(0), pair.Picture(1)};
    ASSERT_NE(pictures[0], pictures[1]);
    for (int swaps = 0; swaps < 4; ++swaps) {
        SCOPED_TRACE(swaps);
        uint8_t* front = pictures[swaps % 2];
        EXPECT_EQ(pair.Back(), pictures[1 - swaps % 2]);
        uint8_t* seen = nullptr;
        EXPECT_EQ(pair.SendFront([&seen](uint8_t* picture) {
            seen = picture;
            return 7;
        }),
                  7);
        EXPECT_EQ(seen, front);
        pair.Swap();
    }
    pair.Free();
    EXPECT_EQ(pair.Picture(0), nullptr);
    ASSERT_TRUE(pair.Allocate(64));
    EXPECT_EQ(pair.Back(), pair.Picture(1)) << "a new allocation starts with picture 0 in front";
}

// A kept frame is handed out again only for the allocator that made it, with one reference.
TEST(FramePool, HandsAKeptFrameOutOnlyForTheAllocatorItWasMadeWith) {
    CTestAllocator allocator;
    CFramePool_t pool;
    ASSERT_TRUE(pool.Init());
    CZRMutableVideoFrame* heap = new CZRMutableVideoFrame;
    CZRMutableVideoFrame* allocated = new CZRMutableVideoFrame;
    ASSERT_EQ(heap->AllocBuffer(16, 2, 32, bmdFormat8BitYUV, 0, nullptr), S_OK);
    ASSERT_EQ(allocated->AllocBuffer(16, 2, 32, bmdFormat8BitYUV, 0, &allocator), S_OK);
    pool.Put(heap);
    pool.Put(allocated);
    const struct {
        IDeckLinkMemoryAllocator* allocator;
        CZRMutableVideoFrame* want;
    } takes[] = {{&allocator, allocated}, {&allocator, nullptr}, {nullptr, heap}, {nullptr, nullptr}};
    for (const auto& take : takes) EXPECT_EQ(pool.Take(take.allocator), take.want);
    pool.Put(heap);
    pool.Put(allocated);
    pool.DeleteAll();
    EXPECT_EQ(pool.Take(nullptr), nullptr);
    EXPECT_EQ(allocator.Outstanding(), 0) << "the deleted frame's buffer went back to its allocator";
}

}  // namespace
