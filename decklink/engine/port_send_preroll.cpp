// The output engine's audio preroll: before scheduled playback starts, the host is asked for
// audio every 20 ms of the multimedia-timer clock.
#include "decklink/engine/port_send.h"

#include "decklink/module/dlk_log.h"
#include "decklink/clocks/reference_clock.h"

namespace {

const uint32_t kPrerollPeriodMs = 20;
// A call comes also when a tick does not.
const DWORD kPrerollWaitMs = 40;

}  // namespace

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::BeginAudioPreroll() {
    m_lock.Enter();
    HRESULT hr = m_nState == STATE_IDLE && EnterMode(CALL_BEGIN_PREROLL) ? S_OK : E_FAIL;
    if (hr == S_OK) {
        DlkLogA(DLK_LOG_API, "BeginAudioPreroll \n");
        // A preroll that was ended but not stopped, or a playback that runs, starts none.
        IDeckLinkAudioOutputCallback* callback = m_held.Take<IDeckLinkAudioOutputCallback>();
        if (callback && !m_thPreroll.IsRunning() && !m_thScheduledSend.IsRunning())
            StartThread(m_thPreroll, &AudioPrerollThread, "AudioPrerollThread");
        if (callback) callback->Release();
    }
    m_lock.Leave();
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EndAudioPreroll() {
    DlkLogA(DLK_LOG_API, "<<<< EndAudioPreroll \n");
    m_thPreroll.Ask();
    DlkLogA(DLK_LOG_API, "EndAudioPreroll >>>>\n");
    return S_OK;
}

void CZRDevicePortSend::StopPreroll() { m_thPreroll.Stop(INFINITE); }

void CZRDevicePortSend::AudioPrerollThread(IUnknown* owner, HANDLE quit) { EngineOf(owner)->PrerollLoop(quit); }

void CZRDevicePortSend::PrerollLoop(HANDLE quit) {
    CRefenceClock* clock = CreateReferenceClock(REFCLOCK_TIMER, uint32_t(-1));
    uintptr_t id = reinterpret_cast<uintptr_t>(this);
    HANDLE tick = clock ? clock->GetEvent(id) : nullptr;
    if (clock) clock->Start(kPrerollPeriodMs);
    // The host is asked at every tick, and when no tick comes.
    while (WaitForWake(quit, tick, kPrerollWaitMs, "AudioPrerollThread") != WAKE_QUIT) {
        if (IDeckLinkAudioOutputCallback* callback = m_held.Take<IDeckLinkAudioOutputCallback>()) {
            callback->RenderAudioSamples(TRUE);
            callback->Release();
        }
    }
    if (clock) {
        clock->Stop();
        clock->RemoveEvent(id);
        clock->Release();
    }
    DlkLogA(DLK_LOG_API, "AudioPrerollThread quit \n");
}
