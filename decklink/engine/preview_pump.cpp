/*
 * Hands shown pictures to the host's screen preview on a thread of its own, through a slot that
 * holds one picture. Offer fills the slot under m_lock and sets the wake event; Run empties it,
 * calls DrawFrame and gives the picture back to m_pictures. Init comes first, as the other calls
 * depend on its lock and event.
 */
#include "decklink/engine/preview_pump.h"

#include "decklink/engine/video_frame.h"
#include "decklink/engine/wait_for_wake.h"
#include "decklink/module/dlk_log.h"

namespace {

const DWORD kIdleWaitMs = 100;

}  // namespace

CPreviewPump_t::~CPreviewPump_t() {
    m_pictures.Give(m_pWaiting);
    if (m_hWake) CloseHandle(m_hWake);
}

bool CPreviewPump_t::Init() {
    if (!m_hWake) m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return m_lock.Init() && m_hWake;
}

bool CPreviewPump_t::Start() {
    if (m_thread.IsRunning()) return true;
    if (!m_thread.Start(&CPreviewPump_t::PreviewThread, this)) {
        DlkLogA(DLK_LOG_ERROR, "PreviewThread not started \n");
        return false;
    }
    CEngineLocker_t locker(m_lock);
    m_bOn = true;
    return true;
}

void CPreviewPump_t::Stop(DWORD timeout_ms) {
    m_lock.Enter();
    m_bOn = false;
    CZRMutableVideoFrame* waiting = m_pWaiting;
    m_pWaiting = nullptr;
    m_lock.Leave();
    m_pictures.Give(waiting);
    // A stop may come from inside DrawFrame, on the preview thread, which cannot wait for itself;
    // that is not logged as an error.
    const bool own = m_thread.IsCurrentThread();
    if (!m_thread.Stop(timeout_ms) && !own)
        DlkLogA(DLK_LOG_ERROR, "PreviewThread still in DrawFrame, left to end on its own \n");
}

bool CPreviewPump_t::Free() {
    m_lock.Enter();
    const bool free = m_bOn && !m_bDrawing && !m_pWaiting;
    m_lock.Leave();
    return free && m_held.Holds<IDeckLinkScreenPreviewCallback>();
}

void CPreviewPump_t::Offer(CZRMutableVideoFrame* picture) {
    m_lock.Enter();
    const bool on = m_bOn;
    // With A waiting and B offered, A goes back and B waits; when off, B itself goes back.
    CZRMutableVideoFrame* let_go = on ? m_pWaiting : picture;
    if (on) m_pWaiting = picture;
    m_lock.Leave();
    m_pictures.Give(let_go);
    if (on) SetEvent(m_hWake);
}

CZRMutableVideoFrame* CPreviewPump_t::TakeWaiting() {
    CEngineLocker_t locker(m_lock);
    CZRMutableVideoFrame* picture = m_pWaiting;
    m_pWaiting = nullptr;
    // Set in the same step that empties the slot, so Free cannot see the pump idle in between.
    m_bDrawing = picture != nullptr;
    return picture;
}

void CPreviewPump_t::PreviewThread(CPreviewPump_t* pump, HANDLE quit) { pump->Run(quit); }

void CPreviewPump_t::Run(HANDLE quit) {
    while (WaitForWake(quit, m_hWake, kIdleWaitMs, "PreviewThread") != WAKE_QUIT) {
        CZRMutableVideoFrame* picture = TakeWaiting();
        if (!picture) continue;
        if (IDeckLinkScreenPreviewCallback* preview = m_held.Take<IDeckLinkScreenPreviewCallback>()) {
            preview->DrawFrame(picture);
            preview->Release();
        }
        // Given back before m_bDrawing clears, so the picture has been returned by the time Free
        // can say true.
        m_pictures.Give(picture);
        CEngineLocker_t locker(m_lock);
        m_bDrawing = false;
    }
    DlkLogA(DLK_LOG_API, "PreviewThread quit \n");
}
