/*
 * Keeps one solid grey brush for the object's lifetime; callers borrow it and must not delete it.
 */
#include "common/uiskin.h"

// The colour is declared before the brush, so it is already set when the brush is made.
UiSkin::UiSkin() : m_crBackground(RGB(160, 160, 160)), m_hBrush(CreateSolidBrush(m_crBackground)) {}

UiSkin::~UiSkin() {
    if (m_hBrush) DeleteObject(m_hBrush);
}

HBRUSH UiSkin::OnCtlColor(UINT msg, HDC dc) const {
    if (msg == WM_CTLCOLORSTATIC) SetBkMode(dc, TRANSPARENT);
    return m_hBrush;
}
