// CDlgSend: the output test of one send port. The operator picks the port, the standard, the
// depth and a source page; the dialog drives a send session with those choices and shows its
// timecode and queue while it runs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "cardapi/zrcrossapi.h"
#include "common/dialog.h"
#include "play/av_source_page.h"
#include "play/display_wnd.h"
#include "play/send_session.h"

// The open card that the output test sends on.
struct SEND_CARD {
    const ZRAPI_CARD_INFO* card;
    ZRAPI_HANDLE handle;
};

enum {
    SEND_PAGE_GENERATOR = 0,
    SEND_PAGE_MEDIAFILE = 1,
    SEND_PAGES = 2,
};

class CDlgSend : public CDialog {
public:
    CDlgSend(const int* ports, int count, const SEND_CARD& card);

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
    bool IsChecked(int id) const;
    void Message(int text_id, const wchar_t* fallback);
    // The operator is told why a start failed, unless the source page has told already.
    void ShowStartFailure(SEND_START failure, int32_t card_result);
    INT_PTR OnTimecodeUpdate(WPARAM wparam, LPARAM lparam);

    std::vector<int> m_sendPorts;
    SEND_CARD m_card;
    CAVDataDialog* m_pPages[SEND_PAGES];
    int32_t m_nCurrentPage;
    CAVDataDisplayWnd* m_pPreview;
    CSendSession m_session;
};
