// CSendSession: one run of the output test on a send port. It owns the pool of output frames,
// the producer that fills them from a source page, the sender at the highest priority that hands
// one to the client library whenever the card asks, the preview thread that shows the frames
// just sent, and the card's send. Start builds these in order; one clean-up undoes whatever was
// built, after a run as well as from any step of a start that failed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>

#include "cardapi/zrcrossapi.h"
#include "common/thread.h"
#include "play/av_data.h"
#include "play/av_source_page.h"
#include "play/display_wnd.h"
#include "play/timecode_place.h"
#include "service/lock.h"
#include "service/videostandard.h"
#include "testsignal/testsignal.h"

enum { SEND_POOL_ITEMS = 60 };

// What a run sends, and where it shows it.
struct SEND_SETUP {
    ZRAPI_HANDLE card;
    int32_t port;
    int32_t standard;
    int32_t bits;                // 8 (UYVY) or 10 (v210)
    bool overlay;                // burn in the date and time
    CAVDataDialog* source;       // the page that fills the frames
    CAVDataDisplayWnd* preview;  // may be NULL
    HWND notify;                 // gets WM_TIMECODE_UPDATE for each frame sent
};

enum SEND_START {
    SEND_STARTED,
    SEND_SOURCE_FAILED,   // the page could not prepare its source
    SEND_SOURCE_REFUSED,  // the page refused its own input and has told the operator why
    SEND_POOL_FAILED,     // the output frames could not be had
    SEND_PREFILL_FAILED,  // the producer did not queue the first frames in time
    SEND_CARD_REFUSED,    // the card refused the send; the card's result code says why
    SEND_THREADS_FAILED,  // a thread of the run could not be started
};

class CSendSession : public ISendState {
public:
    CSendSession();
    ~CSendSession();  // stops a run first
    CSendSession(const CSendSession&) = delete;
    CSendSession& operator=(const CSendSession&) = delete;

    // Only while stopped. On a refusal nothing of the run is left; *card_result is then the
    // card's result code of a refused send.
    SEND_START Start(const SEND_SETUP& setup, int32_t* card_result);
    // Stops the threads (sender, producer, preview), the card's send and the source page.
    // Nothing while stopped, nor while a start is under way (its own clean-up runs).
    void Stop();

    bool IsStopped() const { return m_nPhase == PHASE_STOPPED; }
    bool IsSending() const override { return m_hSend != nullptr; }
    int QueuedFrames() { return m_pool.GetDataCount(); }
    void SetOverlay(bool on) { m_bOverlay = on; }

private:
    enum PHASE { PHASE_STOPPED, PHASE_STARTING, PHASE_RUNNING };

    // The steps of Start in order; stops at the first that fails and says which.
    SEND_START Build(const SEND_SETUP& setup, int32_t* card_result);
    // Undoes whatever Build did, from any step.
    void CleanUp();
    // The pool's items reserved for the layout; false when one cannot be had.
    bool PreparePool();
    // False when the producer has not queued the frames a start needs within the bound.
    bool WaitForPrefill();
    // One of the run's threads with this session; false when it cannot be started.
    bool StartThread(TThread_t* thread, LPTHREAD_START_ROUTINE routine, int priority);
    void ReturnPreviewFrames();

    void Produce();
    void Send();
    void Preview();
    static DWORD WINAPI ProducerThread(void* param);
    static DWORD WINAPI SenderThread(void* param);
    static DWORD WINAPI PreviewThread(void* param);
    static void ZRAPI_CALL NeedDataCB(uint32_t* event, void* ctx);

    PHASE m_nPhase;
    // Set by Build, read by the threads, cleared by CleanUp once they have ended.
    CAVDataDialog* m_pSource;  // set once its Start has succeeded
    CAVDataDisplayWnd* m_pPreview;
    HWND m_hNotify;
    FRAME_LAYOUT m_layout;
    uint32_t m_nFourcc;
    TIMECODE_PLACE m_timecodePlace;
    volatile LONG m_bOverlay;

    CAVDataPool m_pool;
    ITimeCodeGenerator* m_pTimecode;
    TThread_t m_producerThread;
    TThread_t m_senderThread;
    TThread_t m_previewThread;
    HANDLE m_hProducerEvent;
    HANDLE m_hSenderEvent;
    HANDLE m_hPreviewEvent;
    ZRAPI_HANDLE m_hSend;
    TLock_t m_previewLock;
    std::deque<AV_DATA*> m_previewList;
};
