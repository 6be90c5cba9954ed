#include "decklink/engine/frame_choice.h"

namespace {

const int64_t kRoundingMs = 1;

}  // namespace

FRAME_CHOICE ChooseFrame(const FRAME_SPAN* queued, int32_t count, const FRAME_SPAN* last, int64_t t) {
    FRAME_CHOICE choice = {0, false};
    for (int32_t i = 0; i < count; ++i) {
        const FRAME_SPAN& f = queued[i];
        choice.drop = i;
        if (last && f.start < last->start) continue;
        if (f.start > t + kRoundingMs) {
            // Not started yet: the last frame stays on while the block is nearer to its end
            // than to this frame's start.
            choice.repeat_last = last && f.start - t > t - last->end;
            return choice;
        }
        if (f.start >= t - kRoundingMs || f.end > t || i == count - 1) return choice;
        const FRAME_SPAN& next = queued[i + 1];
        if (next.start <= t + kRoundingMs) continue;
        if (next.start - t < t - f.end) choice.drop = i + 1;
        return choice;
    }
    choice.drop = count;
    choice.repeat_last = true;
    return choice;
}
