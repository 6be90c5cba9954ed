#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <typeinfo>

#include "decklink/clocks/dsound_clock.h"
#include "decklink/clocks/multimedia_clock.h"
#include "decklink/clocks/tests/clock_ticks.h"
#include "decklink/clocks/waveout_clock.h"
#include "tests/support/wait_until.h"

using qctest::WaitUntil;

namespace {

class CComScope_t {
public:
    CComScope_t() : m_bOk(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~CComScope_t() {
        if (m_bOk) CoUninitialize();
    }
    bool Ok() const { return m_bOk; }

private:
    bool m_bOk;
};

// Whether this process has a DirectSound device, found as the DirectSound clock finds it.
bool HasDirectSound() {
    IDirectSound8* sound = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                                reinterpret_cast<void**>(&sound)))) {
        return false;
    }
    const bool has = SUCCEEDED(sound->Initialize(nullptr));
    sound->Release();
    return has;
}

// Each kind gives the first clock of its order whose device this process has, and what it
// gives ticks.
void ExpectEachKindsFallBacks() {
    const bool dsound = HasDirectSound();
    const bool waveout = waveOutGetNumDevs() > 0;
    const std::type_info* none = nullptr;
    const std::type_info* ds = &typeid(CDSoundClock);
    const std::type_info* wo = &typeid(CSourceCardClock);
    const std::type_info* timer = &typeid(CMultiMediaClock);
    struct CASE {
        int kind;
        const std::type_info* expected;
    };
    const CASE cases[] = {
        {REFCLOCK_SOUND_OR_TIMER, dsound ? ds : waveout ? wo : timer},
        {REFCLOCK_WAVEOUT, waveout ? wo : none},
        {REFCLOCK_TIMER, timer},
        {REFCLOCK_DSOUND, dsound ? ds : none},
        {5, dsound ? ds : timer},
        {-1, dsound ? ds : timer},
    };
    for (const CASE& c : cases) {
        CRefenceClock* clock = CreateReferenceClock(c.kind, uint32_t(-1));
        if (!c.expected) {
            EXPECT_EQ(clock, nullptr) << "kind " << c.kind;
            continue;
        }
        ASSERT_NE(clock, nullptr) << "kind " << c.kind;
        EXPECT_EQ(typeid(*clock), *c.expected) << "kind " << c.kind;
        clock->Start(20);
        EXPECT_TRUE(WaitUntil([&] { return clock->GetTicks() >= 2; }, 10000)) << "kind " << c.kind;
        clock->Release();
    }
}

// Under Wine without a sound device: the timer, or NULL for the sound-only kinds.
TEST(ReferenceClockFactory, EachKindFallsBackInItsOrderToWhatTheMachineHas) {
    CComScope_t com;
    ASSERT_TRUE(com.Ok());
    ExpectEachKindsFallBacks();
}

// Gives this process a sound device under Wine: the ALSA "null" device, which plays nothing
// and completes buffers at about the rate it is fed. It must be set before the process first
// looks for sound devices; the cases of this program run one at a time, each in its own process.
class NullSoundDevice : public ::testing::Test {
protected:
    void SetUp() override {
        static const wchar_t kNull[] = L"null\0";
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kDriverKey, kDevicesValue, REG_MULTI_SZ, kNull, sizeof(kNull)),
                  ERROR_SUCCESS);
        if (waveOutGetNumDevs() == 0) GTEST_SKIP() << "no null sound device: this process looked for sound before";
    }
    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kDriverKey, kDevicesValue); }

    static constexpr const wchar_t* kDriverKey = L"Software\\Wine\\Drivers\\winealsa.drv";
    static constexpr const wchar_t* kDevicesValue = L"ALSAOutputDevices";
};

TEST_F(NullSoundDevice, TheFactoryTakesTheSoundClocksInEachKindsOrder) {
    {
        SCOPED_TRACE("with COM: DirectSound first");
        CComScope_t com;
        ASSERT_TRUE(com.Ok());
        ASSERT_TRUE(HasDirectSound());
        ExpectEachKindsFallBacks();
    }
    SCOPED_TRACE("without COM on this thread: no DirectSound");
    ASSERT_FALSE(HasDirectSound());
    ExpectEachKindsFallBacks();
}

// A waveOut clock whose device the test can pause, so that it completes no more buffers.
class CStallableWaveOutClock : public CSourceCardClock {
public:
    void PauseDevice() { waveOutPause(m_hWaveOut); }
};

TEST_F(NullSoundDevice, TheWaveOutClockTicksPerBufferFromEachStartUntilStopped) {
    CStallableWaveOutClock* clock = new CStallableWaveOutClock();
    ASSERT_TRUE(clock->Open(WAVE_MAPPER));
    ExpectTicksUntilStopped(clock);  // the device holds no buffer after Stop

    // A second start prepares the buffers the device gave back, here for one-second periods.
    clock->StartFrameRate(1, 1);
    EXPECT_EQ(clock->GetTicks(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return clock->GetTicks() >= 1; }, 10000));
    EXPECT_EQ(clock->Release(), 0);
}

DWORD WINAPI StopThread(void* clock) {
    static_cast<CRefenceClock*>(clock)->Stop();
    return 0;
}

TEST_F(NullSoundDevice, TheWaveOutClockStopsWhenItsDeviceCompletesNoMoreBuffers) {
    CStallableWaveOutClock* clock = new CStallableWaveOutClock();
    ASSERT_TRUE(clock->Open(WAVE_MAPPER));
    clock->Start(20);
    ASSERT_TRUE(WaitUntil([&] { return clock->GetTicks() >= 2; }, 10000));
    clock->PauseDevice();
    Sleep(200);  // the silence thread waits for a buffer the device keeps

    HANDLE stopper = CreateThread(nullptr, 0, StopThread, clock, 0, nullptr);
    ASSERT_NE(stopper, nullptr);
    const bool stopped = WaitForSingleObject(stopper, 10000) == WAIT_OBJECT_0;
    CloseHandle(stopper);
    ASSERT_TRUE(stopped) << "Stop waited for a buffer that never completes";
    clock->Release();
}

// A DirectSound clock whose buffer the test can stop, so that no notification comes.
class CSilencedDSoundClock : public CDSoundClock {
public:
    void StopBuffer() { m_pBuffer->Stop(); }
};

TEST_F(NullSoundDevice, TheDirectSoundClockTicksByNotificationsAndEvery500msWithout) {
    CComScope_t com;
    ASSERT_TRUE(com.Ok());
    CSilencedDSoundClock* clock = new CSilencedDSoundClock();
    ASSERT_TRUE(clock->Open(0));
    ExpectTicksUntilStopped(clock);

    clock->StartFrameRate(25, 1);
    ASSERT_TRUE(WaitUntil([&] { return clock->GetTicks() >= 1; }, 10000));
    clock->StopBuffer();
    const uint64_t silenced = clock->GetTicks();
    EXPECT_TRUE(WaitUntil([&] { return clock->GetTicks() >= silenced + 2; }, 10000));
    EXPECT_EQ(clock->Release(), 0);
}

}  // namespace
