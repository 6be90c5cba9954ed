/*
 * Shows one settings page per card and saves the page on view. OnInitDialog fills m_cards and
 * m_pages in step, so that a list row indexes both. A selection change then shows that row's page
 * and hides the others, and Save goes to the page selected. The cards belong to the dialog and the
 * pages only borrow them, which fixes the order in OnDestroy.
 */
#include "tools/deviceset/deviceset_dialog.h"

#include <cstdio>
#include <new>

#include "cardapi/zrapi.h"
#include "tools/common/card_lines.h"
#include "tools/deviceset/resource.h"

namespace {

const wchar_t kCaption[] = L"QuorinDeviceSet";

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

}  // namespace

CZRDeviceSetDlg::CZRDeviceSetDlg() : CDialog(IDD_ZRDEVICESET_DIALOG), m_nSelected(-1) {}

CZRDeviceSetDlg::~CZRDeviceSetDlg() = default;

// The free area right of the card list and above the Save button, in client coordinates, so the
// pages follow the dialog template.
RECT CZRDeviceSetDlg::PageRect() const {
    RECT list, save, client;
    GetWindowRect(Item(IDC_LIST_CARD), &list);
    GetWindowRect(Item(IDC_BTN_SAVE), &save);
    // A RECT is passed as two points, its top left and bottom right corners.
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&list), 2);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&save), 2);
    GetClientRect(Handle(), &client);
    return {list.right + 2, list.top, client.right - 4, save.top - 4};
}

BOOL CZRDeviceSetDlg::OnInitDialog() {
    wchar_t about[64] = L"";
    LoadStringW(Module(), IDS_ABOUTBOX, about, 64);
    if (HMENU menu = GetSystemMenu(Handle(), FALSE); menu && about[0]) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
    HICON icon = LoadIconW(Module(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, LPARAM(icon));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, LPARAM(icon));
    EnableWindow(Item(IDC_BTN_SAVE), FALSE);

    m_cards = CreateCardObjects(Item(IDC_LIST_CARD));
    // Without cards the list is not enabled here, Save stays disabled and no page exists.
    if (m_cards.empty()) return TRUE;
    const RECT area = PageRect();
    for (size_t i = 0; i < m_cards.size(); ++i) {
        IZRMaintance* card = m_cards[i];
        const ZRAPI_CARD_INFO* info = card ? card->GetDeviceInfo() : nullptr;
        // No page is made for a missing card, for a type without a layout or for a firmware too
        // old for its page.
        const PAGE_LAYOUT* layout = info ? PageForCard(*info) : nullptr;
        CDlgProperty* page = layout ? new (std::nothrow) CDlgProperty(*layout) : nullptr;
        // A page whose window cannot be created is dropped, and the card is then treated like one
        // without a page.
        if (page && !page->Create(Handle())) {
            delete page;
            page = nullptr;
        }
        if (page) {
            MoveWindow(page->Handle(), area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
            ShowWindow(page->Handle(), SW_HIDE);
            page->SetDevice(int(i), info, card);
            page->LoadSettings();
        }
        // Pushed even when NULL, to keep m_pages in step with m_cards.
        m_pages.push_back(page);
    }
    EnableWindow(Item(IDC_LIST_CARD), TRUE);
    SendDlgItemMessageW(Handle(), IDC_LIST_CARD, LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the first card has to be shown by hand.
    OnCardSelChange();
    return TRUE;
}

void CZRDeviceSetDlg::OnCardSelChange() {
    const int selected = int(SendDlgItemMessageW(Handle(), IDC_LIST_CARD, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL gives -1 without a selection. Choosing the same row again changes nothing, so
    // radio buttons not yet saved stay as they are.
    if (selected < 0 || selected == m_nSelected || size_t(selected) >= m_cards.size()) return;
    m_nSelected = selected;
    IZRMaintance* card = m_cards[selected];
    wchar_t line[160];
    CardVersionLine(card ? card->GetDeviceInfo() : nullptr, kDeviceSetVersionFormat, line, 160);
    SetDlgItemTextW(Handle(), IDC_STATIC_VERSION, line);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]) ShowWindow(m_pages[i]->Handle(), int(i) == selected ? SW_SHOW : SW_HIDE);
    }
    EnableWindow(Item(IDC_BTN_SAVE), m_pages[selected] != nullptr);
}

// The result of SaveSettings is 0 for success; any other value is shown in the message as a
// number.
void CZRDeviceSetDlg::OnSave() {
    if (m_nSelected < 0 || size_t(m_nSelected) >= m_pages.size() || !m_pages[m_nSelected]) return;
    const int32_t result = m_pages[m_nSelected]->SaveSettings();
    if (result == 0) {
        MessageBoxW(Handle(), L"完成", kCaption, MB_OK);
        return;
    }
    wchar_t text[64];
    _snwprintf(text, 64, L"保存失败 (%d)", int(result));
    text[63] = 0;
    MessageBoxW(Handle(), text, kCaption, MB_OK | MB_ICONERROR);
}

INT_PTR CZRDeviceSetDlg::OnAbout(WPARAM, LPARAM) {
    CAboutDlg about;
    about.DoModal(Handle());
    return 0;
}

INT_PTR CZRDeviceSetDlg::OnClose(WPARAM, LPARAM) {
    EndDialog(IDCANCEL);
    return 0;
}

bool CZRDeviceSetDlg::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
    // Other system commands (the low four bits ignored) get the default handling.
    if (msg == WM_SYSCOMMAND && (wparam & 0xFFF0) != IDM_ABOUTBOX) return false;
    static const MESSAGE_ROUTE<CZRDeviceSetDlg> kRoutes[] = {
        {WM_SYSCOMMAND, &CZRDeviceSetDlg::OnAbout},
        {WM_CLOSE, &CZRDeviceSetDlg::OnClose},
    };
    return RouteMessage(this, kRoutes, msg, wparam, lparam, result);
}

void CZRDeviceSetDlg::OnCommand(int id, int code) {
    if (id == IDC_LIST_CARD) {
        if (code == LBN_SELCHANGE) OnCardSelChange();
    } else if (id == IDC_BTN_SAVE) {
        OnSave();
    }
    // Enter and Escape (IDOK, IDCANCEL) close nothing.
}

// Pages go before cards because each page holds a pointer to its card. This is the one place that
// releases the cards.
void CZRDeviceSetDlg::OnDestroy() {
    for (CDlgProperty* page : m_pages) delete page;  // its window, then the object
    m_pages.clear();
    for (IZRMaintance* card : m_cards) {
        if (card) card->Release();
    }
    m_cards.clear();
}
