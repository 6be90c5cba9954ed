// CCallbackPump_t: the thread of an output engine that calls the host's completion and audio
// callbacks. It reports the completions and the end of playback that the playout core has made
// due, in their order, and offers a shown frame's picture to the preview thread when that is
// free (preview_pump.h); it asks the host for audio after the blocks that carried some, ahead of
// any completion due, and during an audio preroll at every tick of a 20 ms clock (every 40 ms
// without one). Besides the preview, nothing else of the engine calls the host back, so a host
// may call any method from inside a callback, and stop or release the engine there too: a stop
// of the pump from its own thread only asks it to end.
#pragma once

#include <windows.h>

#include <atomic>

#include "common/module_thread.h"
#include "decklink/engine/held_callbacks.h"
#include "decklink/engine/playout_core.h"
#include "decklink/engine/preview_pump.h"

class CRefenceClock;

class CCallbackPump_t {
public:
    // life: what the thread keeps alive while it runs (the engine).
    CCallbackPump_t(CPlayoutCore_t& core, CHeldCallbacks_t& held, CPreviewPump_t& preview, IUnknown* life)
        : m_core(core), m_held(held), m_preview(preview), m_pLife(life) {}
    ~CCallbackPump_t();
    CCallbackPump_t(const CCallbackPump_t&) = delete;
    CCallbackPump_t& operator=(const CCallbackPump_t&) = delete;

    // False when the wake event could not be made.
    bool Init();
    // Set whenever there is something to call: the core's callbacks, an audio request.
    HANDLE WakeEvent() const { return m_hWake; }
    // Starts the thread unless it runs; false when it could not start.
    bool Start();
    // Every due call made and the thread ended: off the thread by the thread, which it waits
    // for; on it (a host call from inside a callback) in place, and the thread only asked.
    void Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }

    // RenderAudioSamples (FALSE) once, soon; requests before it is made count as one.
    void RequestAudio();
    // The preroll's calls begin, and end (until a reset a new begin starts none); true when
    // Begin started it.
    bool BeginPreroll();
    void EndPreroll();
    void ResetPreroll();

    // The thread's hold on the engine.
    ULONG AddRef() { return m_pLife->AddRef(); }
    ULONG Release() { return m_pLife->Release(); }

private:
    enum PREROLL { PREROLL_OFF, PREROLL_ON, PREROLL_ENDED };

    static void CallbackPumpThread(CCallbackPump_t* pump, HANDLE quit);
    void Run(HANDLE quit);
    // Every due callback made; with_audio: an audio request is made before each of them.
    void CallDue(bool with_audio);
    void ReportCompleted(PLAYOUT_ITEM* item);
    // RenderAudioSamples (FALSE) when it was asked for.
    void RenderWantedAudio();
    void RenderAudio(BOOL preroll);
    // The preroll's clock made or let go as the preroll state asks; its tick event, or NULL.
    HANDLE FollowPreroll();

    CPlayoutCore_t& m_core;
    CHeldCallbacks_t& m_held;
    CPreviewPump_t& m_preview;
    IUnknown* const m_pLife;
    HANDLE m_hWake = nullptr;
    std::atomic<int> m_nPreroll{PREROLL_OFF};
    std::atomic<bool> m_bAudioWanted{false};
    CRefenceClock* m_pClock = nullptr;  // the thread's own
    HANDLE m_hTick = nullptr;
    CModuleThread_t m_thread;
};
