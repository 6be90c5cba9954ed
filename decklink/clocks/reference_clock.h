// CRefenceClock: a clock that ticks at a fixed period and, on every tick, sets one auto-reset
// event per subscriber. CreateReferenceClock makes one of three kinds: a multimedia-timer
// clock, a waveOut clock ticked by completed silent buffers, and a DirectSound clock ticked by
// the position notifications of a silent looping buffer.
#pragma once

#include <windows.h>

#include <cstdint>

class CRefenceClock {
public:
    // Stops the clock and destroys it with its subscribers and their events; 0.
    virtual int Release() = 0;
    // Stops a running clock, sets the tick count to 0 and ticks once every period_ms.
    virtual void Start(uint32_t period_ms) = 0;
    // As Start with a period of one frame of duration / scale seconds.
    virtual void StartFrameRate(uint32_t scale, uint32_t duration) = 0;
    // Ends ticking; the clock can be started again. Never call it from the ticking context.
    virtual void Stop() = 0;
    // The event of subscriber id, made on first use (auto-reset, not signalled); the clock owns
    // it. NULL for id 0.
    virtual HANDLE GetEvent(uintptr_t id) = 0;
    // Removes subscriber id and closes its event; an unknown id changes nothing.
    virtual void RemoveEvent(uintptr_t id) = 0;
    virtual int GetSubscriberCount() const = 0;
    // Ticks since the last start, read whole from any thread.
    virtual uint64_t GetTicks() const = 0;

protected:
    ~CRefenceClock() = default;  // Release destroys a clock
};

// Kinds of CreateReferenceClock. Any other kind tries DirectSound, then the timer.
enum {
    REFCLOCK_SOUND_OR_TIMER = 0,  // DirectSound, then waveOut, then the timer
    REFCLOCK_WAVEOUT = 1,         // waveOut only: NULL without a device
    REFCLOCK_TIMER = 2,           // the multimedia timer
    REFCLOCK_DSOUND = 3,          // DirectSound only: NULL without a device
};

// A new stopped clock of kind, or NULL when a kind without fall-back finds no device. device is
// the waveOut device number ((uint32_t)-1: the wave mapper); the other kinds ignore it. The
// DirectSound kinds need COM initialised on the calling thread, which must also be the thread
// that releases the clock (it owns the clock's hidden window).
CRefenceClock* CreateReferenceClock(int kind, uint32_t device);
