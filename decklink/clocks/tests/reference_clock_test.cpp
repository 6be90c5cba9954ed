#include <gtest/gtest.h>

#include <windows.h>

#include "decklink/clocks/clock_periods.h"
#include "decklink/clocks/multimedia_clock.h"
#include "decklink/clocks/tests/clock_ticks.h"
#include "tests/support/wait_until.h"

using qctest::WaitUntil;

namespace {

// A clock that ticks only when the test says so.
class CManualClock : public CRefenceClockImp {
public:
    void Start(uint32_t) override {}
    void StartFrameRate(uint32_t, uint32_t) override {}
    void Stop() override {}
    using CRefenceClockImp::Tick;
};

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

TEST(ReferenceClockSubscribers, EachKnownIdHasOneAutoResetEventThatEveryTickSets) {
    CManualClock clock;
    clock.Tick();
    EXPECT_EQ(clock.GetTicks(), 1u) << "a tick with no subscribers only counts";

    EXPECT_EQ(clock.GetEvent(0), nullptr);
    EXPECT_EQ(clock.GetSubscriberCount(), 0) << "id 0 makes no subscriber";
    HANDLE first = clock.GetEvent(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(clock.GetEvent(1), first);
    EXPECT_EQ(clock.GetSubscriberCount(), 1) << "the same id twice is one subscriber";
    HANDLE second = clock.GetEvent(2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsSet(first));

    clock.RemoveEvent(99);
    EXPECT_EQ(clock.GetSubscriberCount(), 2) << "an unknown id changes nothing";

    clock.Tick();
    clock.Tick();
    EXPECT_EQ(clock.GetTicks(), 3u);
    EXPECT_TRUE(IsSet(first));
    EXPECT_TRUE(IsSet(second));
    EXPECT_FALSE(IsSet(first)) << "two ticks while the subscriber was away wake it once";

    clock.RemoveEvent(1);
    EXPECT_EQ(clock.GetSubscriberCount(), 1);
    EXPECT_EQ(clock.GetEvent(2), second) << "the others keep their events";
    clock.Tick();
    EXPECT_TRUE(IsSet(second));
}

// The periods of a start by milliseconds and by frame rate: the timer's in ms, the sound
// clocks' in bytes of mono 48 kHz 16-bit silence.
TEST(ReferenceClockPeriods, FrameRatesAndMillisecondsBecomeTruncatedPeriods) {
    EXPECT_EQ(SilencePeriodBytes(20), 1920u);
    EXPECT_EQ(SilencePeriodBytes(0), 0u);
    struct CASE {
        uint32_t scale, duration, ms, bytes;
    };
    const CASE cases[] = {
        {25, 1, 40, 3840},
        {30000, 1001, 33, 3203},
        {60000, 1001, 16, 1601},
        {50, 1, 20, 1920},
        {0, 1, 0, 0},                  // no scale: no period, no division by 0
        {1, 50000, 50000000, 0},       // 4.8e9 bytes do not fit 32 bits
        {1, UINT32_MAX, 0, 0},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(FramePeriodMs(c.scale, c.duration), c.ms) << c.scale << "/" << c.duration;
        EXPECT_EQ(FrameSilenceBytes(c.scale, c.duration), c.bytes) << c.scale << "/" << c.duration;
    }
}

TEST(MultiMediaClock, TicksEveryPeriodFromEachStartUntilStopped) {
    CRefenceClock* clock = CreateReferenceClock(REFCLOCK_TIMER, uint32_t(-1));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetTicks(), 0u) << "created stopped";
    ExpectTicksUntilStopped(clock);

    clock->StartFrameRate(50, 1);
    EXPECT_TRUE(WaitUntil([&] { return clock->GetTicks() >= 3; }, 10000));
    clock->Start(60000);
    EXPECT_EQ(clock->GetTicks(), 0u) << "a start counts from 0";
    EXPECT_EQ(clock->Release(), 0);
}

// A timer clock whose memory becomes inaccessible once it is released, so a tick that
// reached it afterwards would end the test program.
class CGuardedTimerClock : public CMultiMediaClock {
public:
    static void* operator new(size_t size) noexcept {
        return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    // Decommitted, not released: the address is never handed out again.
    static void operator delete(void* p) { VirtualFree(p, 0, MEM_DECOMMIT); }
};

CGuardedTimerClock* StartedGuardedClock() {
    CGuardedTimerClock* clock = new CGuardedTimerClock();
    if (!clock) return nullptr;
    clock->GetEvent(1);
    clock->Start(1);
    return clock;
}

// Clocks are released one after another while the others tick every millisecond, so the
// timer's thread is often busy with several due timers when one of them is killed.
TEST(MultiMediaClock, NoTickReachesAReleasedClock) {
    CGuardedTimerClock* clocks[16];
    for (CGuardedTimerClock*& clock : clocks) ASSERT_NE(clock = StartedGuardedClock(), nullptr);
    for (int round = 0; round < 1500; ++round) {
        CGuardedTimerClock*& clock = clocks[round % 16];
        ASSERT_EQ(WaitForSingleObject(clock->GetEvent(1), 5000), WAIT_OBJECT_0) << "round " << round;
        clock->Release();
        ASSERT_NE(clock = StartedGuardedClock(), nullptr);
    }
    for (CGuardedTimerClock* clock : clocks) clock->Release();
    Sleep(50);
}

}  // namespace
