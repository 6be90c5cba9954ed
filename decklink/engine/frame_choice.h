// Which queued frame a block of scheduled playout carries: the frame whose display interval
// covers the block's stream time. Frames wholly behind it are dropped as late, and the last
// frame sent is repeated while the next one has not started. Times are ms; the host's times
// and the audio times are each rounded to whole ms, so a start within 1 ms of the block's time
// counts as due.
#pragma once

#include <cstdint>

struct FRAME_SPAN {
    int64_t start;
    int64_t end;
};

struct FRAME_CHOICE {
    int32_t drop;         // queued frames, from the oldest, passed over as late
    bool repeat_last;     // the block repeats the last frame sent instead of the front
};

// queued: the display intervals of the queue, oldest first; last: the frame sent last, or
// NULL. A frame that starts before the last one sent is always dropped: frames never go out
// out of order. With the queue empty (or emptied by drops) the choice is the repeat.
FRAME_CHOICE ChooseFrame(const FRAME_SPAN* queued, int32_t count, const FRAME_SPAN* last, int64_t t);
