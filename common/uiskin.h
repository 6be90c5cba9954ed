// UiSkin: the grey on which every dialog of a program and its controls are painted.
#pragma once

#include <windows.h>

class UiSkin {
public:
    UiSkin();
    ~UiSkin();
    UiSkin(const UiSkin&) = delete;
    UiSkin& operator=(const UiSkin&) = delete;

    COLORREF Colour() const { return m_crBackground; }
    HBRUSH Brush() const { return m_hBrush; }
    // For a WM_CTLCOLOR* message: static controls draw their text on a transparent
    // background; every control and the dialog get the skin's brush.
    HBRUSH OnCtlColor(UINT msg, HDC dc) const;

private:
    COLORREF m_crBackground;
    HBRUSH m_hBrush;
};
