// The output engine's parts on their own, each from a table of steps.
#include <gtest/gtest.h>

#include <vector>

#include "decklink/engine/frame_pool.h"
#include "decklink/engine/held_callbacks.h"
#include "decklink/engine/sync_pictures.h"
#include "decklink/engine/tests/host_fakes.h"
#include "decklink/engine/video_frame.h"
#include "decklink/tests/test_video_frame.h"

namespace {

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

// A kept frame is handed out again only for the allocator that made it, with one reference; a
// frame that comes back after the pool closed is deleted, its buffer back to its allocator.
TEST(FramePool, HandsAKeptFrameOutOnlyForTheAllocatorItWasMadeWith) {
    CTestAllocator allocator;
    CFramePool_t* pool = CFramePool_t::Create();
    ASSERT_NE(pool, nullptr);
    CZRMutableVideoFrame* heap = pool->NewFrame();
    CZRMutableVideoFrame* allocated = pool->NewFrame();
    ASSERT_EQ(heap->AllocBuffer(16, 2, 32, bmdFormat8BitYUV, 0, nullptr), S_OK);
    ASSERT_EQ(allocated->AllocBuffer(16, 2, 32, bmdFormat8BitYUV, 0, &allocator), S_OK);
    EXPECT_EQ(heap->Release(), 0u);
    EXPECT_EQ(allocated->Release(), 0u);
    const struct {
        IDeckLinkMemoryAllocator* allocator;
        CZRMutableVideoFrame* want;
    } takes[] = {{&allocator, allocated}, {&allocator, nullptr}, {nullptr, heap}, {nullptr, nullptr}};
    for (const auto& take : takes) EXPECT_EQ(pool->Take(take.allocator), take.want);
    EXPECT_EQ(heap->Release(), 0u);
    pool->Close();
    EXPECT_EQ(pool->Take(nullptr), nullptr) << "the kept frame went with the close";
    EXPECT_EQ(allocator.Outstanding(), 1);
    EXPECT_EQ(pool->Release(), 1u) << "the frame still out holds the pool";
    EXPECT_EQ(allocated->Release(), 0u);
    EXPECT_EQ(allocator.Outstanding(), 0) << "the deleted frame's buffer went back to its allocator";
}

}  // namespace
