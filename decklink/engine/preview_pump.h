// CPreviewPump_t: the thread of an output engine that hands pictures shown to the host's
// screen preview callback, apart from the completions and the audio requests. It draws one
// picture at a time and takes the next one offered once it is free again; what is shown while
// it draws is not previewed, so a slow preview costs previews only. Its pictures are the
// engine's own, so a host frame that was shown goes back to its host at once, and the picture
// a preview is given stays valid for the call (a preview may keep it by reference).
//
// A stop waits a bounded time for a preview under way, which may itself wait for the host's
// thread that stops: past the bound it ends on its own and lets go of the engine then.
#pragma once

#include <windows.h>

#include "common/module_thread.h"
#include "decklink/engine/engine_lock.h"
#include "decklink/engine/held_callbacks.h"
#include "decklink/engine/picture_pool.h"

class CZRMutableVideoFrame;

class CPreviewPump_t {
public:
    // life: what the thread keeps alive while it runs (the engine); the pictures go back to
    // pictures once drawn.
    CPreviewPump_t(CHeldCallbacks_t& held, CPicturePool_t& pictures, IUnknown* life)
        : m_held(held), m_pictures(pictures), m_pLife(life) {}
    ~CPreviewPump_t();
    CPreviewPump_t(const CPreviewPump_t&) = delete;
    CPreviewPump_t& operator=(const CPreviewPump_t&) = delete;

    // False when the lock or the wake event could not be made.
    bool Init();
    // Starts the thread unless it runs; false when it could not start.
    bool Start();
    // Asks the thread to end and, off it, waits up to timeout_ms for it; a picture waiting is
    // let go, and nothing is offered from now on.
    void Stop(DWORD timeout_ms);

    // True when a picture offered now is drawn at once: the thread runs, draws nothing and has
    // nothing waiting, and the host has a preview callback.
    bool Free();
    // picture (the caller's, given with its reference) drawn next, in place of one waiting.
    void Offer(CZRMutableVideoFrame* picture);

    // The thread's hold on the engine.
    ULONG AddRef() { return m_pLife->AddRef(); }
    ULONG Release() { return m_pLife->Release(); }

private:
    static void PreviewThread(CPreviewPump_t* pump, HANDLE quit);
    void Run(HANDLE quit);
    // The waiting picture, now the caller's, with the drawing state set; NULL when none waits.
    CZRMutableVideoFrame* TakeWaiting();

    CHeldCallbacks_t& m_held;
    CPicturePool_t& m_pictures;
    IUnknown* const m_pLife;
    CEngineLock_t m_lock;  // the three below
    bool m_bOn = false;
    bool m_bDrawing = false;
    CZRMutableVideoFrame* m_pWaiting = nullptr;
    HANDLE m_hWake = nullptr;
    CModuleThread_t m_thread;
};
