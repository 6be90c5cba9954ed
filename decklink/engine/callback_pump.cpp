/*
 * Calls the host back from a single thread, one callback after another. Requests only change the
 * atomic audio flag or preroll state and set the wake event; the loop in Run then follows the
 * preroll state, drains the core's events and makes the audio calls. The preroll clock is touched
 * by that thread alone and so needs no lock. Init has to succeed before Start or any request,
 * since both rely on the wake event.
 */
#include "decklink/engine/callback_pump.h"

#include "decklink/clocks/reference_clock.h"
#include "decklink/engine/video_frame.h"
#include "decklink/engine/wait_for_wake.h"
#include "decklink/module/dlk_log.h"

namespace {

const uint32_t kPrerollPeriodMs = 20;
// A preroll call comes also when a tick does not.
const DWORD kPrerollWaitMs = 40;
const DWORD kIdleWaitMs = 100;

}  // namespace

CCallbackPump_t::~CCallbackPump_t() {
    // Runs before m_thread is destroyed, so the thread must have ended by now: its loop waits on
    // this handle.
    if (m_hWake) CloseHandle(m_hWake);
}

bool CCallbackPump_t::Init() {
    // Auto-reset: several sets may wake the loop just once, which is why CallDue goes on until the
    // core has no event left.
    if (!m_hWake) m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return m_hWake != nullptr;
}

bool CCallbackPump_t::Start() {
    if (m_thread.IsRunning()) return true;
    if (m_thread.Start(&CCallbackPump_t::CallbackPumpThread, this)) return true;
    DlkLogA(DLK_LOG_ERROR, "CallbackPumpThread not started \n");
    return false;
}

void CCallbackPump_t::Stop() {
    // From inside a callback: what is due is made here, before the host's call returns.
    if (m_thread.IsCurrentThread()) CallDue(false);
    m_thread.Stop(INFINITE);
}

void CCallbackPump_t::RequestAudio() {
    if (!m_bAudioWanted.exchange(true)) SetEvent(m_hWake);
}

bool CCallbackPump_t::BeginPreroll() {
    int off = PREROLL_OFF;
    // Starts from PREROLL_OFF alone, so after EndPreroll this returns false until ResetPreroll.
    if (!m_nPreroll.compare_exchange_strong(off, PREROLL_ON)) return false;
    SetEvent(m_hWake);
    return true;
}

void CCallbackPump_t::EndPreroll() {
    int on = PREROLL_ON;
    if (m_nPreroll.compare_exchange_strong(on, PREROLL_ENDED)) SetEvent(m_hWake);
}

void CCallbackPump_t::ResetPreroll() {
    if (m_nPreroll.exchange(PREROLL_OFF) == PREROLL_ON) SetEvent(m_hWake);
}

void CCallbackPump_t::CallbackPumpThread(CCallbackPump_t* pump, HANDLE quit) { pump->Run(quit); }

// Brings the clock in line with the preroll state on each pass of the loop. If no clock could be
// made, it returns NULL and the next pass tries again; the wait's timeout paces the calls
// meanwhile.
HANDLE CCallbackPump_t::FollowPreroll() {
    const bool on = m_nPreroll.load() == PREROLL_ON;
    if (on && !m_pClock) {
        m_pClock = CreateReferenceClock(REFCLOCK_TIMER, uint32_t(-1));
        m_hTick = m_pClock ? m_pClock->GetEvent(reinterpret_cast<uintptr_t>(this)) : nullptr;
        if (m_pClock) m_pClock->Start(kPrerollPeriodMs);
    } else if (!on && m_pClock) {
        m_pClock->Stop();
        m_pClock->RemoveEvent(reinterpret_cast<uintptr_t>(this));
        m_pClock->Release();
        m_pClock = nullptr;
        m_hTick = nullptr;
    }
    return on ? m_hTick : nullptr;
}

void CCallbackPump_t::Run(HANDLE quit) {
    for (;;) {
        HANDLE tick = FollowPreroll();
        // Shortens the wait; the state is read again after the callbacks, as one of them may have
        // ended the preroll.
        const bool preroll = m_nPreroll.load() == PREROLL_ON;
        int which = 0;
        WAKE wake = WaitForWakes(quit, m_hWake, tick, preroll ? kPrerollWaitMs : kIdleWaitMs, "CallbackPumpThread",
                                 &which);
        // On quit the due completions are still reported, so their frames are released, but no
        // more audio is asked for.
        CallDue(wake != WAKE_QUIT);
        if (wake == WAKE_QUIT) break;
        RenderWantedAudio();
        // Preroll calls come at the clock's ticks, and when none comes in time.
        if (preroll && m_nPreroll.load() == PREROLL_ON && (wake == WAKE_TIMEOUT || which == 1)) RenderAudio(TRUE);
    }
    // Set to off first, so that FollowPreroll lets go of the clock on the thread that made it.
    m_nPreroll.store(PREROLL_OFF);
    FollowPreroll();
    DlkLogA(DLK_LOG_API, "CallbackPumpThread quit \n");
}

void CCallbackPump_t::CallDue(bool with_audio) {
    CPlayoutCore_t::CALLBACK_EVENT event;
    for (;;) {
        // Audio first: a request never waits behind more than the one callback under way.
        if (with_audio) RenderWantedAudio();
        if (!m_core.TakeEvent(&event)) return;
        if (event.kind == CPlayoutCore_t::EVENT_COMPLETED) {
            ReportCompleted(event.item);
            continue;
        }
        // Without a callback the event is simply used up.
        if (IDeckLinkVideoOutputCallback* callback = m_held.Take<IDeckLinkVideoOutputCallback>()) {
            callback->ScheduledPlaybackHasStopped();
            callback->Release();
            DlkLogA(DLK_LOG_API, "IDeckLinkVideoOutputCallback ScheduledPlaybackHasStopped done \n");
        }
    }
}

void CCallbackPump_t::ReportCompleted(PLAYOUT_ITEM* item) {
    // Only when the preview is free, so that a slow one costs no copies.
    if (item->preview && m_preview.Free())
        if (CZRMutableVideoFrame* picture = m_core.TakePreviewPicture(item)) m_preview.Offer(picture);
    if (IDeckLinkVideoOutputCallback* callback = m_held.Take<IDeckLinkVideoOutputCallback>()) {
        callback->ScheduledFrameCompleted(item->frame, item->result);
        callback->Release();
    }
    // Done with or without a callback; the item goes back last because its frame is still read
    // here.
    item->frame->Release();
    m_core.Release(item);
}

void CCallbackPump_t::RenderWantedAudio() {
    // The flag is cleared before the call, so a request made inside RenderAudioSamples gets a call
    // of its own.
    if (m_bAudioWanted.exchange(false)) RenderAudio(FALSE);
}

void CCallbackPump_t::RenderAudio(BOOL preroll) {
    if (IDeckLinkAudioOutputCallback* callback = m_held.Take<IDeckLinkAudioOutputCallback>()) {
        callback->RenderAudioSamples(preroll);
        callback->Release();
    }
}
