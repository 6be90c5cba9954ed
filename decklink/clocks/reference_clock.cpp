// The factory of the reference clocks: each kind tries its clocks in order and takes the first
// whose device opens.
#include "decklink/clocks/reference_clock.h"

#include <new>

#include "decklink/clocks/dsound_clock.h"
#include "decklink/clocks/multimedia_clock.h"
#include "decklink/clocks/waveout_clock.h"

namespace {

typedef CRefenceClock* (*MakeClock)(uint32_t device);

// Gives an opened clock or null, so the caller can go on to the next try. Release destroys a clock
// whose device did not open.
template <class T>
CRefenceClock* OpenedClock(uint32_t device) {
    T* clock = new (std::nothrow) T();
    if (!clock) return nullptr;
    if (clock->Open(device)) return clock;
    clock->Release();
    return nullptr;
}

// Has no device to open and fails only without memory, which makes it the last resort in a row.
CRefenceClock* TimerClock(uint32_t) { return new (std::nothrow) CMultiMediaClock(); }

struct CLOCK_KIND {
    int kind;
    // Tried in order; unused places are null and end the row.
    MakeClock tries[3];
};

const CLOCK_KIND kClockKinds[] = {
    {REFCLOCK_SOUND_OR_TIMER, {OpenedClock<CDSoundClock>, OpenedClock<CSourceCardClock>, TimerClock}},
    {REFCLOCK_WAVEOUT, {OpenedClock<CSourceCardClock>}},
    {REFCLOCK_TIMER, {TimerClock}},
    {REFCLOCK_DSOUND, {OpenedClock<CDSoundClock>}},
};
// Its -1 is never compared: a kind of 7, say, matches no row above and gets this one by default.
const CLOCK_KIND kOtherKind = {-1, {OpenedClock<CDSoundClock>, TimerClock}};

const CLOCK_KIND& FindKind(int kind) {
    for (const CLOCK_KIND& row : kClockKinds) {
        if (row.kind == kind) return row;
    }
    return kOtherKind;
}

}  // namespace

CRefenceClock* CreateReferenceClock(int kind, uint32_t device) {
    for (MakeClock make : FindKind(kind).tries) {
        if (!make) break;
        if (CRefenceClock* clock = make(device)) return clock;
    }
    return nullptr;
}
