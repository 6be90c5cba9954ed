// CZRDeviceSetDlg: the device settings tool's main dialog: the card list, the version line and
// the selected card's settings page with Save.
#pragma once

#include <windows.h>

#include <vector>

#include "cardapi/zrapi_interfaces.h"
#include "common/dialog.h"
#include "tools/deviceset/property_page.h"

class CZRDeviceSetDlg : public CDialog {
public:
    CZRDeviceSetDlg();
    ~CZRDeviceSetDlg() override;

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override;

private:
    RECT PageRect() const;
    void OnCardSelChange();
    void OnSave();
    INT_PTR OnAbout(WPARAM, LPARAM);
    INT_PTR OnClose(WPARAM, LPARAM);

    std::vector<IZRMaintance*> m_cards;  // NULL: the card is unavailable
    std::vector<CDlgProperty*> m_pages;  // NULL: no page for the card
    int m_nSelected;
};
