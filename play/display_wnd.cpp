/*
 * Paints video frames straight onto a static control and switches that control to full screen and
 * back. Create makes the control, subclasses it and has Setup obtain the drawing objects;
 * WM_DESTROY gives them back through Teardown. Draw composes each frame in a memory bitmap and
 * copies it to the window without waiting for WM_PAINT. It uses the objects that Teardown frees,
 * so the caller has to end its drawing before the window goes, as CDlgChannel does by stopping its
 * render thread.
 */
#include "play/display_wnd.h"

#include <new>

#include "cardapi/fourcc.h"

namespace {

const wchar_t kFullScreenText[] = L"全屏";
const wchar_t kLeaveFullScreenText[] = L"退出全屏";
const UINT kCursorHideMs = 5000;
const COLORREF kBackground = RGB(128, 128, 128);

bool IsLeaveKey(WPARAM key) { return key == VK_RETURN || key == VK_ESCAPE || key == VK_LWIN || key == VK_RWIN; }

}  // namespace

CAVDataDisplayWnd::CAVDataDisplayWnd()
    : m_hOwner(nullptr),
      m_hMainWnd(nullptr),
      m_bFullScreen(0),
      m_bMenuActive(0),
      m_bCursorHidden(false),
      m_hMenu(nullptr),
      m_ptLastMouse{},
      m_hWindowDC(nullptr),
      m_hMemDC(nullptr),
      m_hBitmap(nullptr),
      m_hOldBitmap(nullptr),
      m_szBitmap{},
      m_hBorderPen(CreatePen(PS_SOLID, 1, RGB(255, 255, 0))),
      m_hOldPen(nullptr),
      m_bmiHeader{},
      m_rcClient{},
      m_nConvertMode(4),
      m_pConverter(nullptr),
      m_pOverlay(nullptr),
      m_pLayout(nullptr),
      m_placement{} {
    // A 32-bit uncompressed layout, whose rows need no padding. Draw fills in the width and
    // height.
    m_bmiHeader.biSize = sizeof m_bmiHeader;
    m_bmiHeader.biPlanes = 1;
    m_bmiHeader.biBitCount = 32;
    m_bmiHeader.biCompression = BI_RGB;
}

CAVDataDisplayWnd::~CAVDataDisplayWnd() {
    // Destroying the window first takes the border pen out of the memory DC; a pen that is still
    // selected cannot be deleted.
    Destroy();
    if (m_hBorderPen) DeleteObject(m_hBorderPen);
    YTMedia_ReleaseSample(&m_picture);
}

bool CAVDataDisplayWnd::Create(HWND parent, int id, const RECT& rect) {
    HWND w = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent, HMENU(INT_PTR(id)),
                             GetModuleHandleW(nullptr), nullptr);
    if (w == nullptr) return false;
    if (!Attach(w) || !Setup()) {
        // When Setup failed half-way, the WM_DESTROY sent by this call frees what it had already
        // obtained.
        DestroyWindow(w);
        return false;
    }
    return true;
}

bool CAVDataDisplayWnd::Setup() {
    m_hOwner = GetParent(Handle());
    // The application's main window, also for a control of a dialog that the main window owns.
    m_hMainWnd = GetAncestor(m_hOwner, GA_ROOTOWNER);
    m_hMenu = CreatePopupMenu();
    if (m_hMenu) AppendMenuW(m_hMenu, MF_STRING, ID_DISPLAY_FULLSCREEN, kFullScreenText);
    m_hWindowDC = GetDC(Handle());
    if (m_hWindowDC == nullptr) return false;
    SetStretchBltMode(m_hWindowDC, COLORONCOLOR);
    m_hMemDC = CreateCompatibleDC(m_hWindowDC);
    if (m_hMemDC == nullptr) return false;
    SetStretchBltMode(m_hMemDC, COLORONCOLOR);
    m_pConverter = Picturo2_CreateInstance();
    m_pOverlay = new (std::nothrow) PeakMeterOverlay;
    m_pLayout = new (std::nothrow) METER_LAYOUT{10, 5, 0};
    return m_hMenu && m_pConverter && m_pOverlay && m_pOverlay->Reset() && m_pLayout;
}

// Puts the original pen and bitmap back before deleting, because GDI objects must not be deleted
// while selected. Each handle is cleared, so a second call does nothing. The border pen is left to
// the destructor.
void CAVDataDisplayWnd::Teardown() {
    if (m_hMemDC) {
        if (m_hOldPen) SelectObject(m_hMemDC, m_hOldPen);
        if (m_hOldBitmap) SelectObject(m_hMemDC, m_hOldBitmap);
        DeleteDC(m_hMemDC);
    }
    m_hOldPen = nullptr;
    m_hOldBitmap = nullptr;
    m_hMemDC = nullptr;
    if (m_hBitmap) DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    if (m_hWindowDC) ReleaseDC(Handle(), m_hWindowDC);
    m_hWindowDC = nullptr;
    if (m_hMenu) DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    if (m_pConverter) m_pConverter->Release();
    m_pConverter = nullptr;
    delete m_pOverlay;
    m_pOverlay = nullptr;
    delete m_pLayout;
    m_pLayout = nullptr;
}

void CAVDataDisplayWnd::Destroy() {
    if (Handle() == nullptr) return;
    // Brings back the main window, which would otherwise stay hidden after the control is gone.
    if (m_bFullScreen) LeaveFullScreen();
    DestroyWindow(Handle());
}

void CAVDataDisplayWnd::ResetMeters() {
    if (m_pOverlay) m_pOverlay->Reset();
}

void CAVDataDisplayWnd::Draw(const MediaSample* video, const MediaSample* audio, uint32_t flags) {
    if (video == nullptr || m_hMemDC == nullptr || m_pConverter == nullptr) return;
    GetClientRect(Handle(), &m_rcClient);
    const int W = m_rcClient.right;
    const int H = m_rcClient.bottom;
    // An empty client area has nothing to paint and could not get a bitmap.
    if (W <= 0 || H <= 0) return;
    // After a size change the old bitmap is taken out of the DC and deleted, and the next block
    // makes one that fits.
    if (m_hBitmap && (m_szBitmap.cx != W || m_szBitmap.cy != H)) {
        SelectObject(m_hMemDC, m_hOldBitmap);
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
        m_hOldBitmap = nullptr;
    }
    if (m_hBitmap == nullptr) {
        // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would
        // yield another of that kind.
        m_hBitmap = CreateCompatibleBitmap(m_hWindowDC, W, H);
        if (m_hBitmap == nullptr) return;
        m_hOldBitmap = HBITMAP(SelectObject(m_hMemDC, m_hBitmap));
        m_szBitmap = {W, H};
    }
    // Rounds the width up to a multiple of 4 and the height to an even number: 1001 by 563 becomes
    // 1004 by 564. StretchDIBits shrinks the result back to the client size.
    const int pw = (W + 3) / 4 * 4;
    const int ph = (H + 1) / 2 * 2;
    if (YTMedia_Video_CheckAndReAllocSample(&m_picture, FOURCC_BGRA, 0, pw, ph, 0) != PICTURO_OK) return;
    m_bmiHeader.biWidth = pw;
    // A negative height tells GDI that the first row in memory is the top one.
    m_bmiHeader.biHeight = -ph;
    if (m_pConverter->ConvertSampleEx(video, &m_picture, m_nConvertMode, 0, 6, 0) != PICTURO_OK) return;
    if ((flags & DISPLAY_DRAW_METERS) && m_pOverlay) m_pOverlay->Draw(audio, *m_pLayout, &m_picture);
    StretchDIBits(m_hMemDC, 0, 0, W, H, 0, 0, pw, ph, m_picture.buffer,
                  reinterpret_cast<const BITMAPINFO*>(&m_bmiHeader), DIB_RGB_COLORS, SRCCOPY);
    // The pen is selected once and stays in the DC; the one it replaced is kept for Teardown.
    if (m_hOldPen == nullptr) m_hOldPen = HPEN(SelectObject(m_hMemDC, m_hBorderPen));
    // LineTo leaves out its end point, but each line starts where the one before ended, so the
    // frame closes without gaps.
    MoveToEx(m_hMemDC, 0, 0, nullptr);
    LineTo(m_hMemDC, W - 1, 0);
    LineTo(m_hMemDC, W - 1, H - 1);
    LineTo(m_hMemDC, 0, H - 1);
    LineTo(m_hMemDC, 0, 0);
    // Picture, meters and border reach the screen in one copy, so no half-drawn frame shows.
    BitBlt(m_hWindowDC, 0, 0, W, H, m_hMemDC, 0, 0, SRCCOPY);
}

void CAVDataDisplayWnd::ToggleFullScreen() {
    ShowCursorAgain();
    if (m_bFullScreen) {
        LeaveFullScreen();
    } else {
        EnterFullScreen();
    }
}

void CAVDataDisplayWnd::EnterFullScreen() {
    // The length has to be set before the call. The placement is saved while the control is still
    // a child, so it describes the place to return to.
    m_placement.length = sizeof m_placement;
    GetWindowPlacement(Handle(), &m_placement);
    LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    SetWindowLongW(Handle(), GWL_STYLE, (style & ~WS_CHILD) | WS_POPUP);
    SetParent(Handle(), nullptr);
    if (m_hMainWnd) ShowWindow(m_hMainWnd, SW_HIDE);
    // The metrics are those of the primary display, so that is the one covered. SWP_FRAMECHANGED
    // makes the new style take effect.
    SetWindowPos(Handle(), HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    m_bFullScreen = 1;
    SetFocus(Handle());
    // Mouse movement does not restart this timer, so a cursor shown again disappears at the next
    // tick, at most about 5 seconds later, unless the menu flag is set.
    SetTimer(Handle(), DISPLAY_CURSOR_TIMER, kCursorHideMs, nullptr);
}

void CAVDataDisplayWnd::LeaveFullScreen() {
    KillTimer(Handle(), DISPLAY_CURSOR_TIMER);
    ShowCursorAgain();
    SetParent(Handle(), m_hOwner);
    LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    SetWindowLongW(Handle(), GWL_STYLE, (style & ~WS_POPUP) | WS_CHILD);
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Comes after the control is a child again, because the saved rectangle is relative to the
    // parent.
    SetWindowPlacement(Handle(), &m_placement);
    m_bFullScreen = 0;
    if (m_hMainWnd) {
        ShowWindow(m_hMainWnd, SW_SHOW);
        UpdateWindow(m_hMainWnd);
    }
}

// ShowCursor keeps a count and not a state. The flag pairs each hide with one show, so repeated
// calls cannot shift the count.
void CAVDataDisplayWnd::ShowCursorAgain() {
    if (!m_bCursorHidden) return;
    ShowCursor(TRUE);
    m_bCursorHidden = false;
}

void CAVDataDisplayWnd::HideCursor() {
    if (m_bCursorHidden) return;
    ShowCursor(FALSE);
    m_bCursorHidden = true;
}

LRESULT CAVDataDisplayWnd::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(Handle(), &r);
        HBRUSH brush = CreateSolidBrush(kBackground);
        FillRect(HDC(wparam), &r, brush);
        DeleteObject(brush);
        return 1;
    }
    case WM_PAINT:
        // Marks the window as painted, or Windows would keep sending WM_PAINT. The next Draw
        // brings the picture back.
        ValidateRect(Handle(), nullptr);
        return 0;
    case WM_GETDLGCODE:
        // In full screen the control claims all keys, so that dialog handling does not take Enter
        // and Escape.
        return m_bFullScreen ? DLGC_WANTALLKEYS : Default(msg, wparam, lparam);
    case WM_TIMER:
        if (wparam == DISPLAY_CURSOR_TIMER && !m_bMenuActive) HideCursor();
        return 0;
    case WM_MOUSEMOVE:
        if (m_bFullScreen) {
            // The casts keep negative coordinates negative. Windows also sends this message when
            // the mouse has not moved, so only a changed position brings the cursor back.
            POINT p = {short(LOWORD(lparam)), short(HIWORD(lparam))};
            if (p.x != m_ptLastMouse.x || p.y != m_ptLastMouse.y) {
                ShowCursorAgain();
                m_bMenuActive = 0;
                m_ptLastMouse = p;
            }
        }
        break;
    case WM_RBUTTONUP: {
        if (m_hMenu == nullptr) break;
        ShowCursorAgain();
        m_bMenuActive = 1;
        // The text is set before each showing, since a double click or a key may have changed the
        // mode in the meantime.
        ModifyMenuW(m_hMenu, ID_DISPLAY_FULLSCREEN, MF_BYCOMMAND | MF_STRING, ID_DISPLAY_FULLSCREEN,
                    m_bFullScreen ? kLeaveFullScreenText : kFullScreenText);
        POINT p = {short(LOWORD(lparam)), short(HIWORD(lparam))};
        ClientToScreen(Handle(), &p);
        // The chosen item comes back to this control as WM_COMMAND.
        TrackPopupMenu(m_hMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, Handle(), nullptr);
        return 0;
    }
    case WM_LBUTTONDOWN:
        m_bMenuActive = 0;
        break;
    case WM_LBUTTONDBLCLK:
        ToggleFullScreen();
        return 0;
    case WM_COMMAND:
        m_bMenuActive = 0;
        if (LOWORD(wparam) == ID_DISPLAY_FULLSCREEN) ToggleFullScreen();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (IsLeaveKey(wparam)) {
            ShowCursorAgain();
            if (m_bFullScreen) LeaveFullScreen();
            return 0;
        }
        break;
    case WM_DESTROY:
        KillTimer(Handle(), DISPLAY_CURSOR_TIMER);
        ShowCursorAgain();
        // Done while the window still exists, because its DC has to be released against it.
        Teardown();
        break;
    default:
        break;
    }
    return Default(msg, wparam, lparam);
}
