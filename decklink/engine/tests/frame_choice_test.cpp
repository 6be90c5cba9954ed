#include <gtest/gtest.h>

#include <vector>

#include "decklink/engine/frame_choice.h"

namespace {

struct CHOICE_CASE {
    const char* what;
    std::vector<FRAME_SPAN> queued;
    bool has_last;
    FRAME_SPAN last;
    int64_t t;
    int32_t drop;
    bool repeat_last;
};

TEST(FrameChoice, TheFrameCoveringTheBlockTimeGoesOutLateOnesAreDroppedAndTheLastRepeatsUntilTheNextStarts) {
    const CHOICE_CASE cases[] = {
        {"the front starts at the block", {{40, 80}, {80, 120}}, true, {0, 40}, 40, 0, false},
        {"the block lies in the last frame, the front has not started", {{40, 80}}, true, {0, 40}, 20, 0, true},
        {"the front starts within the ms of rounding", {{34, 67}}, true, {0, 33}, 33, 0, false},
        {"a gap nearer to the last frame's end repeats it", {{60, 100}}, true, {0, 40}, 45, 0, true},
        {"a gap nearer to the front's start takes it", {{60, 100}}, true, {0, 40}, 55, 0, false},
        {"frames wholly behind the block are dropped", {{40, 80}, {80, 120}, {120, 160}}, true, {0, 40}, 125, 2, false},
        {"a late front beats a next frame further away", {{40, 80}, {130, 170}}, true, {0, 40}, 100, 0, false},
        {"a next frame nearer than the late front's end wins", {{40, 80}, {130, 170}}, true, {0, 40}, 115, 1, false},
        {"a frame older than the last sent is never sent", {{40, 80}, {140, 180}}, true, {100, 140}, 140, 1, false},
        {"only older frames: all dropped, the last repeats", {{40, 80}}, true, {100, 140}, 140, 1, true},
        {"the only frame goes out even when late", {{40, 80}}, true, {0, 40}, 200, 0, false},
        {"an empty queue repeats the last", {}, true, {0, 40}, 40, 0, true},
        {"nothing sent yet: the front, however early", {{100, 140}}, false, {0, 0}, 0, 0, false},
    };
    for (const CHOICE_CASE& c : cases) {
        FRAME_CHOICE choice =
            ChooseFrame(c.queued.data(), int32_t(c.queued.size()), c.has_last ? &c.last : nullptr, c.t);
        EXPECT_EQ(choice.drop, c.drop) << c.what;
        EXPECT_EQ(choice.repeat_last, c.repeat_last) << c.what;
    }
}

// 10 s at 29.97 with frame and audio times each rounded to ms on their own, as hosts give
// them: frame k at k x 1001 / 30000 s, audio in buffers of 2000 sample frames stamped with
// their own start, a block's time that of its first sample frame (the buffer's start and the
// offset into it, each rounded), blocks by the 1602/1601 cadence. Every block takes the next
// frame; none is repeated or dropped.
TEST(FrameChoice, PlayoutAt2997NeitherRepeatsNorDrops) {
    const int kCadence[5] = {1602, 1601, 1602, 1601, 1602};
    auto ms = [](double seconds) { return int64_t(seconds * 1000.0 + 0.5); };
    std::vector<FRAME_SPAN> queue;
    int next_frame = 0;
    FRAME_SPAN last = {};
    bool has_last = false;
    int64_t samples = 0;
    for (int block = 0; block < 300; ++block) {
        while (queue.size() < 4) {
            int64_t start = ms(next_frame * 1001 / 30000.0);
            queue.push_back({start, start + ms(1001 / 30000.0)});
            ++next_frame;
        }
        auto sample_ms = [](int64_t n) { return (n * 1000 + 24000) / 48000; };
        int64_t buffer_start = samples / 2000 * 2000;
        int64_t t = sample_ms(buffer_start) + sample_ms(samples - buffer_start);
        FRAME_CHOICE choice = ChooseFrame(queue.data(), int32_t(queue.size()), has_last ? &last : nullptr, t);
        ASSERT_EQ(choice.drop, 0) << "block " << block;
        ASSERT_FALSE(choice.repeat_last) << "block " << block;
        last = queue.front();
        has_last = true;
        queue.erase(queue.begin());
        samples += kCadence[block % 5];
    }
}

}  // namespace
