// CAVDataDisplayWnd: the picture control. Draw, called from a worker thread, converts a video
// sample to BGRA at the control's size, draws the peak meters over it and paints it with a
// yellow border; a context menu or a double click switches the control to full screen.
#pragma once

#include <windows.h>

#include "cardapi/mediasample.h"
#include "cardapi/picturo.h"
#include "common/dialog.h"
#include "play/peak_meter_overlay.h"

enum { DISPLAY_DRAW_METERS = 2, DISPLAY_DRAW_ALL = 7, ID_DISPLAY_FULLSCREEN = 65000, DISPLAY_CURSOR_TIMER = 1 };

class CAVDataDisplayWnd : public CSubclassedWindow {
public:
    CAVDataDisplayWnd();
    ~CAVDataDisplayWnd() override;

    // A visible child static control with SS_NOTIFY; false when it or its set-up failed.
    bool Create(HWND parent, int id, const RECT& rect);
    // Leaves full screen first, then destroys the window.
    void Destroy();

    void Draw(const MediaSample* video, const MediaSample* audio, uint32_t flags);
    void ResetMeters();

    bool IsFullScreen() const { return m_bFullScreen != 0; }
    const MediaSample& Picture() const { return m_picture; }
    const PeakMeterOverlay* Overlay() const { return m_pOverlay; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

private:
    bool Setup();
    void Teardown();
    void ToggleFullScreen();
    void EnterFullScreen();
    void LeaveFullScreen();
    void ShowCursorAgain();
    void HideCursor();

    HWND m_hOwner;
    HWND m_hMainWnd;
    int m_bFullScreen;
    int m_bMenuActive;
    bool m_bCursorHidden;
    HMENU m_hMenu;
    POINT m_ptLastMouse;
    HDC m_hWindowDC;
    HDC m_hMemDC;
    HBITMAP m_hBitmap;
    HBITMAP m_hOldBitmap;
    SIZE m_szBitmap;
    HPEN m_hBorderPen;
    HPEN m_hOldPen;
    BITMAPINFOHEADER m_bmiHeader;
    RECT m_rcClient;
    MediaSample m_picture;
    int32_t m_nConvertMode;
    IPicturo2* m_pConverter;
    PeakMeterOverlay* m_pOverlay;
    METER_LAYOUT* m_pLayout;
    WINDOWPLACEMENT m_placement;
};
