// CZRPlayDlg: the main dialog. It lists the cards, opens one with a channel view per capture
// port laid out in a grid, and closes and reopens the list when the devices change.
#pragma once

#include <windows.h>

#include <vector>

#include "cardapi/zrcrossapi.h"
#include "common/dialog.h"
#include "play/channel_view.h"
#include "play/play_layout.h"

class CZRPlayDlg : public CDialog {
public:
    CZRPlayDlg();
    ~CZRPlayDlg() override;

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override;

private:
    void OnOpen();
    void OnClose();
    void OnOutputTest();
    void OpenCard(int index);
    void CloseCard();
    void FillCardList();
    void SetControlsOpen(bool open);
    void BarSizes(SIZE (&sizes)[BAR_CONTROLS]) const;
    void Layout();
    void SizeToPrimaryMonitor();
    void WriteSdkLine();
    void HandleDeviceChange();
    INT_PTR OnDeviceChanged(WPARAM wparam, LPARAM lparam);
    INT_PTR OnSize(WPARAM wparam, LPARAM lparam);
    INT_PTR OnGetMinMaxInfo(WPARAM wparam, LPARAM lparam);
    INT_PTR OnSysCommand(WPARAM wparam, LPARAM lparam);
    INT_PTR OnPaint(WPARAM wparam, LPARAM lparam);
    INT_PTR OnQueryDragIcon(WPARAM wparam, LPARAM lparam);

    static void ZRAPI_CALL DeviceChangedCB(uint64_t value1, uint64_t value2, void* ctx);

    ZRAPI_HANDLE m_hCard;
    int m_nOpenIndex;
    ZRAPI_DEVICE_INFO m_deviceInfo;
    std::vector<int> m_sendPorts;
    std::vector<CDlgChannel*> m_channels;
    HICON m_hIcon;
    bool m_bDeviceNotify;
    // While the output test runs (its question or its dialog), device changes wait.
    bool m_bOutputTestBusy;
    bool m_bDeviceChangePending;
};
