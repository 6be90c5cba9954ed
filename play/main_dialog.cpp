/*
 * Runs the life of a card behind the main window: FillCardList reads the device list and posts an
 * open of its first card, OpenCard builds one view per capture port, and CloseCard undoes both.
 * Button clicks, device notices and the window's end all go through the same CloseCard, which may
 * run repeatedly. The views and the output dialog are handed pointers into m_deviceInfo, so the
 * card is closed before that list is refilled. Two flags put off a device change while the output
 * test is open.
 */
#include "play/main_dialog.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "play/about_dialog.h"
#include "play/output_dialog.h"
#include "play/play_app.h"
#include "play/play_layout.h"
#include "play/play_messages.h"
#include "play/resource.h"

namespace {

const wchar_t kSdkLibrary[] = L"libZRCardCrossApi_x64.dll";
const int kGap = 8;
const int kGridTop = 4;
// The bottom bar's controls in BAR_CONTROL order.
const int kBarIds[BAR_CONTROLS] = {IDC_STATIC_SDK, IDC_COMBO_CARD, IDC_BTN_OPEN, IDC_BTN_CLOSE, IDC_BTN_OUTPUT_TEST};

// The four parts of a file's version, 0 when it has no readable version block.
void ReadFileVersion(const wchar_t* file, int parts[4]) {
    // Zeroed first, so each early return below leaves 0.0.0.0.
    parts[0] = parts[1] = parts[2] = parts[3] = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file, &handle);
    if (size == 0) return;
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    // info points into block, so it must not be freed and is valid only while block lives.
    if (!GetFileVersionInfoW(file, 0, size, &block[0]) ||
        !VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&info), &len) || info == nullptr ||
        len < sizeof *info)
        return;
    // Each DWORD packs two parts, the higher one first: 0x00020003 gives 2 and 3.
    parts[0] = HIWORD(info->dwFileVersionMS);
    parts[1] = LOWORD(info->dwFileVersionMS);
    parts[2] = HIWORD(info->dwFileVersionLS);
    parts[3] = LOWORD(info->dwFileVersionLS);
}

SIZE WindowSize(HWND w) {
    // Stays zero when GetWindowRect fails, which makes the size 0 x 0.
    RECT r = {};
    GetWindowRect(w, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// The wait cursor while it lives.
class CWaitCursor_t {
public:
    CWaitCursor_t() : m_hOld(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~CWaitCursor_t() { SetCursor(m_hOld); }

private:
    HCURSOR m_hOld;
};

// EnumDisplayMonitors callback; data is the caller's RECT, which keeps its earlier value when no
// primary monitor is found.
BOOL CALLBACK FindPrimaryMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY)) {
        *reinterpret_cast<RECT*>(data) = info.rcMonitor;
        // FALSE ends the enumeration.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// An open index of -1 means no card is open. The icon comes from LoadIconW, which shares it, so
// nothing destroys it.
CZRPlayDlg::CZRPlayDlg()
    : CDialog(IDD_ZRPLAY_DIALOG),
      m_hCard(nullptr),
      m_nOpenIndex(-1),
      m_deviceInfo{},
      m_hIcon(LoadIconW(CDialog::Module(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_bDeviceNotify(false),
      m_bOutputTestBusy(false),
      m_bDeviceChangePending(false) {}

CZRPlayDlg::~CZRPlayDlg() { CloseCard(); }

BOOL CZRPlayDlg::OnInitDialog() {
    wchar_t about[128] = {};
    LoadStringW(CDialog::Module(), IDS_ABOUTBOX, about, 128);
    HMENU menu = GetSystemMenu(Handle(), FALSE);
    // A missing string leaves about empty, and then no menu entry is added.
    if (menu && about[0]) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, LPARAM(m_hIcon));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, LPARAM(m_hIcon));
    SetWindowTextW(Handle(), L"");
    WriteSdkLine();
    SetControlsOpen(false);
    g_dictionary.TranslateWindow(Handle(), IDD_ZRPLAY_DIALOG);
    FillCardList();
    // 0 means success; OnDestroy withdraws the notice only if it was registered here.
    m_bDeviceNotify = ZRCrossApi_SetDeviceChangedNotify(&CZRPlayDlg::DeviceChangedCB, this) == 0;
    return TRUE;
}

void CZRPlayDlg::WriteSdkLine() {
    int v[4];
    ReadFileVersion(kSdkLibrary, v);
    std::wstring line = std::wstring(L"SDK ") + g_dictionary.Text(IDD_ZRPLAY_DIALOG, 100) + L": " +
                        std::to_wstring(v[0]) + L"." + std::to_wstring(v[1]) + L"." + std::to_wstring(v[2]) + L"." +
                        std::to_wstring(v[3]);
    SetWindowTextW(Item(IDC_STATIC_SDK), line.c_str());
}

void CZRPlayDlg::FillCardList() {
    // Cleared before the query so that no card of an earlier list lingers; with a count of 0
    // OpenCard refuses any index.
    std::memset(&m_deviceInfo, 0, sizeof m_deviceInfo);
    HWND combo = Item(IDC_COMBO_CARD);
    ComboBox_ResetContent(combo);
    if (ZRCrossApi_GetDeviceinfo(&m_deviceInfo, ZRAPI_DEVICE_INFO_SIZE) != 0) return;
    // The reported count is capped at ZRAPI_MAX_CARDS, because it bounds the reads of cards[]
    // below.
    const int count = m_deviceInfo.card_count < ZRAPI_MAX_CARDS ? m_deviceInfo.card_count : int(ZRAPI_MAX_CARDS);
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
        std::wstring line = L"(" + std::to_wstring(i) + L") " +
                            ZRCrossApi_GetCardDescription(m_deviceInfo.cards[i].card_type);
        int item = ComboBox_AddString(combo, line.c_str());
        // The card's index travels as item data, so OnOpen does not depend on the line's position
        // in the combo.
        ComboBox_SetItemData(combo, item, i);
    }
    ComboBox_SetCurSel(combo, 0);
    // Posted rather than called, so the open runs from the message loop after the current handler,
    // such as OnInitDialog, has returned.
    PostMessageW(Handle(), WM_COMMAND, IDC_BTN_OPEN, 0);
}

void CZRPlayDlg::OnCommand(int id, int code) {
    static const COMMAND_ROUTE<CZRPlayDlg> kRoutes[] = {
        {IDC_BTN_OPEN, &CZRPlayDlg::OnOpen},
        {IDC_BTN_CLOSE, &CZRPlayDlg::OnClose},
        {IDC_BTN_OUTPUT_TEST, &CZRPlayDlg::OnOutputTest},
    };
    // Ids outside the table go on to the base class.
    if (!RouteCommand(this, kRoutes, id)) CDialog::OnCommand(id, code);
}

bool CZRPlayDlg::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
    static const MESSAGE_ROUTE<CZRPlayDlg> kRoutes[] = {
        {WM_DEVICE_CHANGED, &CZRPlayDlg::OnDeviceChanged},
        {WM_SIZE, &CZRPlayDlg::OnSize},
        {WM_GETMINMAXINFO, &CZRPlayDlg::OnGetMinMaxInfo},
        {WM_SYSCOMMAND, &CZRPlayDlg::OnSysCommand},
        {WM_PAINT, &CZRPlayDlg::OnPaint},
        {WM_QUERYDRAGICON, &CZRPlayDlg::OnQueryDragIcon},
    };
    return RouteMessage(this, kRoutes, msg, wparam, lparam, result);
}

void CZRPlayDlg::OnOpen() {
    HWND combo = Item(IDC_COMBO_CARD);
    int sel = ComboBox_GetCurSel(combo);
    // ComboBox_GetCurSel gives -1 when nothing is selected, as with an empty list.
    if (sel < 0) return;
    int index = int(ComboBox_GetItemData(combo, sel));
    // The card already open is left running instead of being closed and reopened.
    if (index == m_nOpenIndex) return;
    OpenCard(index);
}

void CZRPlayDlg::OnClose() {
    CWaitCursor_t wait;
    CloseCard();
}

// Opens the card at index of m_deviceInfo in a fixed order: close the old card, open the new one,
// create all views, lay them out, then start them. An index out of range changes nothing.
void CZRPlayDlg::OpenCard(int index) {
    if (index < 0 || index >= m_deviceInfo.card_count || index >= ZRAPI_MAX_CARDS) return;
    CloseCard();
    m_nOpenIndex = index;
    SetControlsOpen(true);
    const ZRAPI_CARD_INFO* card = &m_deviceInfo.cards[index];
    // A card that cannot be opened shows views without signal.
    ZRAPI_HANDLE handle = nullptr;
    ZRCrossApi_OpenCard(&handle, card);
    m_hCard = handle;
    std::vector<int> capture;
    SortPorts(*card, &capture, &m_sendPorts);
    // A view that cannot be allocated or created is skipped; the grid is then divided among the
    // remaining ones.
    for (int port : capture) {
        CDlgChannel* channel = new (std::nothrow) CDlgChannel;
        if (channel == nullptr) continue;
        if (!channel->Create(Handle())) {
            delete channel;
            continue;
        }
        ShowWindow(channel->Handle(), SW_SHOW);
        channel->Setup(card, m_hCard, uint32_t(port));
        m_channels.push_back(channel);
    }
    if (!m_channels.empty()) {
        // Sizing needs the final number of views, so it follows the loop. Layout is called
        // explicitly because MoveWindow sends no WM_SIZE when the size stays the same. Restart
        // comes last, when each view has its place.
        SizeToPrimaryMonitor();
        Layout();
        for (CDlgChannel* channel : m_channels) channel->Restart();
    }
    // Depends on the send ports alone; a card that failed to open still enables the button, and
    // OnOutputTest then answers with a message.
    EnableWindow(Item(IDC_BTN_OUTPUT_TEST), !m_sendPorts.empty());
}

// Stops and deletes the views before closing the card, since they were given its handle. It leaves
// empty lists, index -1 and a null handle, so a second call, such as the destructor's after
// OnDestroy, finds nothing left to release.
void CZRPlayDlg::CloseCard() {
    for (CDlgChannel* channel : m_channels) {
        channel->Stop();
        channel->Destroy();
        delete channel;
    }
    m_channels.clear();
    m_sendPorts.clear();
    m_nOpenIndex = -1;
    if (m_hCard) ZRCrossApi_CloseCard(m_hCard);
    m_hCard = nullptr;
    // The destructor may come here with no window, and then there are no controls to set.
    if (Handle()) SetControlsOpen(false);
}

void CZRPlayDlg::SetControlsOpen(bool open) {
    EnableWindow(Item(IDC_COMBO_CARD), !open);
    EnableWindow(Item(IDC_BTN_OPEN), !open);
    EnableWindow(Item(IDC_BTN_CLOSE), open);
    // Opening does not enable the output test here; OpenCard decides that once the send ports are
    // known.
    if (!open) EnableWindow(Item(IDC_BTN_OUTPUT_TEST), FALSE);
}

void CZRPlayDlg::SizeToPrimaryMonitor() {
    // The system metrics stand in when the enumeration finds no primary monitor.
    RECT monitor = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EnumDisplayMonitors(nullptr, nullptr, &FindPrimaryMonitor, reinterpret_cast<LPARAM>(&monitor));
    const int W = monitor.right - monitor.left;
    const int H = monitor.bottom - monitor.top;
    SIZE size = MainWindowSize(int(m_channels.size()), W, H);
    // Windows puts the primary monitor's top left corner at (0, 0), so no offset is added: a 1280
    // wide window on a 1920 wide monitor starts at x = 320.
    MoveWindow(Handle(), (W - size.cx) / 2, (H - size.cy) / 2, size.cx, size.cy, TRUE);
}

// Measures the controls as they are now, in BAR_CONTROL order, which both bar layout functions are
// given.
void CZRPlayDlg::BarSizes(SIZE (&sizes)[BAR_CONTROLS]) const {
    for (int i = 0; i < BAR_CONTROLS; ++i) sizes[i] = WindowSize(Item(kBarIds[i]));
}

// Places the bottom bar first, then shares the space above it among the views. It runs on each
// WM_SIZE, and without views it leaves the controls where they are.
void CZRPlayDlg::Layout() {
    if (m_channels.empty()) return;
    RECT client;
    GetClientRect(Handle(), &client);
    SIZE sizes[BAR_CONTROLS];
    BarSizes(sizes);
    const BAR_LAYOUT bar = LayoutBottomBar(client.right, client.bottom, sizes);
    for (int i = 0; i < BAR_CONTROLS; ++i)
        SetWindowPos(Item(kBarIds[i]), nullptr, bar.controls[i].left, bar.controls[i].top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
    // For a client width of 1280 and a bar top at 700 the area is (8, 4) to (1272, 700). The max
    // keeps the bottom from rising above the top in a very low window.
    RECT area = {kGap, kGridTop, client.right - kGap, std::max(kGridTop, bar.top)};
    std::vector<RECT> cells = GridCells(int(m_channels.size()), area);
    for (size_t i = 0; i < cells.size(); ++i) {
        const RECT& c = cells[i];
        MoveWindow(m_channels[i]->Handle(), c.left, c.top, c.right - c.left, c.bottom - c.top, TRUE);
    }
}

void CZRPlayDlg::OnOutputTest() {
    // The handle can be null while an index is set: that is a card whose open failed.
    if (m_hCard == nullptr || m_nOpenIndex < 0) {
        MessageBoxW(Handle(), g_dictionary.Text(IDD_ZRPLAY_DIALOG, 101), kAppName, MB_OK);
        return;
    }
    if (m_sendPorts.empty()) {
        MessageBoxW(Handle(), g_dictionary.Text(IDD_ZRPLAY_DIALOG, 102), kAppName, MB_OK);
        return;
    }
    // The question's own message loop may deliver a device change: it waits until the
    // question has closed.
    m_bOutputTestBusy = true;
    if (MessageBoxW(Handle(), g_dictionary.Text(IDD_ZRPLAY_DIALOG, 103), kAppName, MB_YESNO | MB_ICONWARNING) ==
        IDYES) {
        // The dialog works with m_hCard and a pointer into m_deviceInfo; a device change handled
        // now would close the one and clear the other.
        CDlgSend send(m_sendPorts.data(), int(m_sendPorts.size()), SEND_CARD{&m_deviceInfo.cards[m_nOpenIndex], m_hCard});
        send.DoModal(Handle());
    }
    m_bOutputTestBusy = false;
    // Runs after the dialog is gone, whichever answer was given.
    if (m_bDeviceChangePending) HandleDeviceChange();
}

void ZRAPI_CALL CZRPlayDlg::DeviceChangedCB(uint64_t value1, uint64_t value2, void* ctx) {
    // Posting moves the work to the window's thread, whichever thread the library calls from, and
    // returns without waiting for it.
    if (ctx) PostMessageW(static_cast<CZRPlayDlg*>(ctx)->Handle(), WM_DEVICE_CHANGED, WPARAM(value1), LPARAM(value2));
}

INT_PTR CZRPlayDlg::OnDeviceChanged(WPARAM, LPARAM) {
    if (m_bOutputTestBusy) {
        // One flag is enough: several notices during the test lead to a single refill afterwards.
        m_bDeviceChangePending = true;
        return 0;
    }
    HandleDeviceChange();
    return 0;
}

void CZRPlayDlg::HandleDeviceChange() {
    m_bDeviceChangePending = false;
    {
        CWaitCursor_t wait;
        // Must precede FillCardList, which overwrites the m_deviceInfo entries the views were set
        // up with. FillCardList then posts the open of the first card in the new list.
        CloseCard();
    }
    FillCardList();
}

INT_PTR CZRPlayDlg::OnSize(WPARAM, LPARAM) {
    Layout();
    return 0;
}

// The window cannot become smaller than its bottom bar needs.
INT_PTR CZRPlayDlg::OnGetMinMaxInfo(WPARAM, LPARAM lparam) {
    SIZE sizes[BAR_CONTROLS];
    BarSizes(sizes);
    const SIZE bar = BottomBarMinimum(sizes);
    // The smallest client area; the next call widens it to a whole window with its frame and
    // caption, so left and top may turn negative and the size is taken as a difference.
    RECT window = {0, 0, bar.cx, bar.cy + kGridTop};
    AdjustWindowRectEx(&window, DWORD(GetWindowLongW(Handle(), GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongW(Handle(), GWL_EXSTYLE)));
    MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
    // The max keeps the system's own minimum where that is larger.
    info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, window.right - window.left);
    info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, window.bottom - window.top);
    return 0;
}

INT_PTR CZRPlayDlg::OnSysCommand(WPARAM wparam, LPARAM lparam) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF012
    // becomes 0xF010.
    if ((wparam & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal(Handle());
    } else {
        // Moving, sizing, closing and the other system commands work only if they are passed on.
        DefWindowProcW(Handle(), WM_SYSCOMMAND, wparam, lparam);
    }
    return 0;
}

INT_PTR CZRPlayDlg::OnPaint(WPARAM, LPARAM) {
    // Only a minimized window is painted here, with the icon.
    if (!IsIconic(Handle())) return DefWindowProcW(Handle(), WM_PAINT, 0, 0);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT r;
    GetClientRect(Handle(), &r);
    int cx = GetSystemMetrics(SM_CXICON);
    int cy = GetSystemMetrics(SM_CYICON);
    // Centres the icon with rounding: a 36 wide client and a 32 wide icon give x = 2.
    DrawIcon(dc, (r.right - cx + 1) / 2, (r.bottom - cy + 1) / 2, m_hIcon);
    EndPaint(Handle(), &ps);
    return 0;
}

INT_PTR CZRPlayDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<INT_PTR>(m_hIcon); }

void CZRPlayDlg::OnDestroy() {
    // No device notice may reach the dialog once it goes.
    if (m_bDeviceNotify) ZRCrossApi_SetDeviceChangedNotify(nullptr, nullptr);
    m_bDeviceNotify = false;
    // Done while the window still exists, so the views are destroyed before their parent.
    CloseCard();
}
