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
    EnterCriticalSection(&m_cs);
    HRESULT hr = m_nState != 0 || m_nMode == 1 ? E_FAIL : S_OK;
    if (hr == S_OK) {
        m_nMode = 2;
        DlkLogA(DLK_LOG_API, "BeginAudioPreroll \n");
        // A preroll that was ended but not stopped, or a playback that runs, starts none.
        IDeckLinkAudioOutputCallback* callback = TakeHeld(m_pAudioCallback);
        if (callback && !m_thPreroll.IsRunning() && !m_thScheduledSend.IsRunning())
            m_thPreroll.Start(&AudioPrerollThread, &m_keeper);
        if (callback) callback->Release();
    }
    LeaveCriticalSection(&m_cs);
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EndAudioPreroll() {
    DlkLogA(DLK_LOG_API, "<<<< EndAudioPreroll \n");
    m_thPreroll.Ask();
    DlkLogA(DLK_LOG_API, "EndAudioPreroll >>>>\n");
    return S_OK;
}

void CZRDevicePortSend::StopPreroll() { m_thPreroll.Stop(INFINITE); }

void CZRDevicePortSend::AudioPrerollThread(IUnknown* owner, HANDLE quit) {
    CZRDevicePortSend* e = EngineOf(owner);
    CRefenceClock* clock = CreateReferenceClock(REFCLOCK_TIMER, uint32_t(-1));
    uintptr_t id = reinterpret_cast<uintptr_t>(e);
    HANDLE tick = clock ? clock->GetEvent(id) : nullptr;
    if (clock) clock->Start(kPrerollPeriodMs);
    HANDLE events[2] = {quit, tick};
    while (WaitForMultipleObjects(tick ? 2 : 1, events, FALSE, kPrerollWaitMs) != WAIT_OBJECT_0) {
        if (IDeckLinkAudioOutputCallback* callback = e->TakeHeld(e->m_pAudioCallback)) {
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
