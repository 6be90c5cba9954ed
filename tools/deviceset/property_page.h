// CDlgProperty: the settings page of one card, a modeless child dialog whose radio buttons
// stand for the card's port byte (tools/deviceset/port_pages.h).
#pragma once

#include <cstdint>

#include "cardapi/zrapi_interfaces.h"
#include "common/dialog.h"
#include "tools/deviceset/port_pages.h"

class CDlgProperty : public CDialog {
public:
    explicit CDlgProperty(const PAGE_LAYOUT& layout) : CDialog(layout.dialog), m_layout(layout) {}

    void SetDevice(int index, const ZRAPI_CARD_INFO* info, IZRMaintance* card);
    // Sets the radio buttons from the byte the card holds.
    void LoadSettings();
    // Sends the byte of the radio buttons; the card's result (0: written and kept). On failure
    // the page keeps, and shows again, the byte the card holds.
    int32_t SaveSettings();

private:
    const PAGE_LAYOUT m_layout;
    int m_nIndex = -1;
    IZRMaintance* m_pCard = nullptr;
    bool m_bHasRecord = false;
    uint8_t m_nPortConfig = 0;
};
