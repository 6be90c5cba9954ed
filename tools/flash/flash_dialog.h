// CZRFlashDlg: the flash tool's main dialog: the card list with version and serial lines, the
// image file, and the worker that writes it (tools/flash/flash_writer.h) with its progress.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "cardapi/zrapi_interfaces.h"
#include "common/dialog.h"
#include "common/langdictionary.h"
#include "tools/flash/system_shutdown.h"

// Posted by the worker: wParam FLASH_NOTIFY_ code, lParam its value.
enum { WM_FLASH_NOTIFY = WM_USER + 100 };
enum FLASH_NOTIFY {
    FLASH_NOTIFY_PROGRESS = 0,  // lParam: position 0 to 10000
    FLASH_NOTIFY_FINISHED = 1,  // lParam: 10000
    FLASH_NOTIFY_STATUS = 2,
    FLASH_NOTIFY_ERASE_TIMEOUT = 3,
    FLASH_NOTIFY_PROGRAM_TIMEOUT = 4,  // busy or done never came while programming
};

class CZRFlashDlg : public CDialog {
public:
    CZRFlashDlg(const CLangDictionary* dictionary, ISystemShutdown* shutdown);
    ~CZRFlashDlg() override;

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override;

private:
    struct JOB;
    static DWORD WINAPI WriteEromWorker(void* param);

    // The dialog's texts (tools/flash/flash_texts.h).
    const wchar_t* Text(int id) const;
    void Say(int id, UINT type = MB_OK);
    IZRMaintance* SelectedCard() const;
    void OnCardSelChange();
    void ShowSerialNumber();
    void OnBrowse();
    void OnWriteErom();
    void OnNewSerial();
    INT_PTR OnFlashNotify(WPARAM code, LPARAM value);
    INT_PTR OnClose(WPARAM, LPARAM);
    INT_PTR OnQueryEndSession(WPARAM, LPARAM);
    void ShowProgress(int position);
    // The worker has posted its last notice: it ends, the image goes and the marker clears.
    void EndFlash();
    void EnableButtons(bool enable);
    void FreeImage();

    const CLangDictionary* m_pDictionary;
    ISystemShutdown* m_pShutdown;
    std::vector<IZRMaintance*> m_cards;  // NULL: the card is unavailable
    int m_nSelected;
    HANDLE m_hWorker;  // non-NULL while a flash runs
    JOB* m_pJob;
    uint8_t* m_pImage;
    uint32_t m_nImageSize;
    DWORD m_nStartTime;
};
