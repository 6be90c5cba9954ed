// CDlgSend: the output test of one send port. A producer fills output frames from the shown
// source page, a sender at the highest priority hands one to the client library whenever the
// card asks, and a preview thread shows the frames just sent.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "cardapi/zrcrossapi.h"
#include "common/dialog.h"
#include "common/thread.h"
#include "play/av_data.h"
#include "play/av_source_page.h"
#include "play/display_wnd.h"
#include "play/timecode_place.h"
#include "service/lock.h"
#include "service/videostandard.h"
#include "testsignal/testsignal.h"

// The open card that the output test sends on.
struct SEND_CARD {
    const ZRAPI_CARD_INFO* card;
    ZRAPI_HANDLE handle;
};

enum {
    SEND_POOL_ITEMS = 60,
    SEND_PAGE_GENERATOR = 0,
    SEND_PAGE_MEDIAFILE = 1,
    SEND_PAGES = 2,
};

class CDlgSend : public CDialog {
public:
    CDlgSend(const int* ports, int count, const SEND_CARD& card);
    ~CDlgSend() override;

    bool IsSending() const { return m_hSend != nullptr; }

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override;

private:
    // The controls keep their places among themselves and move as one block to just below the
    // preview, whose height follows the dialog's width; the dialog's height follows them.
    void PlaceControlsBelow(int preview_bottom);
    void FillStandards();
    void CreatePages();
    void OnStart();
    void OnStop();
    void OnPreview();
    void OnOverlay();
    void OnPageGenerator();
    void OnPageMediaFile();
    void ShowPage(int page);
    void SetControlsSending(bool sending);
    // The pool's items reserved for the layout; false when one cannot be had.
    bool PreparePool();
    // Waits until the producer has queued the frames the start needs; false when it does not
    // within the bound.
    bool WaitForPrefill();
    void StopProducer();
    void ReturnPreviewFrames();
    void Message(int text_id, const wchar_t* fallback);
    INT_PTR OnTimecodeUpdate(WPARAM wparam, LPARAM lparam);

    void Produce();
    void Send();
    void Preview();
    static DWORD WINAPI ProducerThread(void* param);
    static DWORD WINAPI SenderThread(void* param);
    static DWORD WINAPI PreviewThread(void* param);
    static void ZRAPI_CALL NeedDataCB(uint32_t* event, void* ctx);

    std::vector<int> m_sendPorts;
    SEND_CARD m_card;
    CAVDataDialog* m_pPages[SEND_PAGES];
    int32_t m_nCurrentPage;
    CAVDataDisplayWnd* m_pPreview;
    ZRAPI_HANDLE m_hSend;
    TThread_t m_producerThread;
    TThread_t m_senderThread;
    TThread_t m_previewThread;
    HANDLE m_hProducerEvent;
    HANDLE m_hSenderEvent;
    HANDLE m_hPreviewEvent;
    CAVDataPool m_pool;
    TLock_t m_previewLock;
    std::deque<AV_DATA*> m_previewList;
    volatile LONG m_bOverlay;
    FRAME_LAYOUT m_layout;
    TIMECODE_PLACE m_timecodePlace;
    uint32_t m_nFourcc;
    ITimeCodeGenerator* m_pTimecode;
    wchar_t m_szTimecode[40];
};
