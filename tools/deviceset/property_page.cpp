/*
 * Keeps a copy of the card's port byte and moves it to and from the radio buttons. SetDevice has
 * to come before LoadSettings and SaveSettings, which do nothing useful without a record or a
 * card.
 */
#include "tools/deviceset/property_page.h"

void CDlgProperty::SetDevice(int index, const ZRAPI_CARD_INFO* info, IZRMaintance* card) {
    m_nIndex = index;
    m_pCard = card;
    m_bHasRecord = info != nullptr;
    m_nPortConfig = info ? info->port_config : 0;
}

void CDlgProperty::LoadSettings() {
    if (!m_bHasRecord) return;
    bool out[PAGE_MAX_PAIRS];
    PortStates(m_layout, m_nPortConfig, out);
    for (int i = 0; i < m_layout.pairs; ++i) {
        CheckDlgButton(Handle(), m_layout.radios[i][0], out[i] ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(Handle(), m_layout.radios[i][1], out[i] ? BST_CHECKED : BST_UNCHECKED);
    }
}

int32_t CDlgProperty::SaveSettings() {
    if (!m_pCard) return -1;
    bool out[PAGE_MAX_PAIRS] = {};
    for (int i = 0; i < m_layout.pairs; ++i) out[i] = IsDlgButtonChecked(Handle(), m_layout.radios[i][1]) == BST_CHECKED;
    const uint8_t byte = PortByte(m_layout, out);
    const int32_t result = m_pCard->SetPortConfig(byte);
    // The copy changes only on success, so after a failure the reload puts the old choice back.
    if (result == 0) m_nPortConfig = byte;
    LoadSettings();
    return result;
}
