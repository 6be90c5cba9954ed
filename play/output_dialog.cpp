/*
 * Fills the choice lists from the card's capabilities and turns the selected lines into a
 * SEND_SETUP for m_session. Each combo line carries its number as item data, so OnStart reads
 * numbers and never parses text. Button commands and the timecode message reach their handlers
 * through route tables. A stopped session is the condition for starting and for changing the page,
 * and the controls are enabled to match. The session gets plain pointers to the current page and
 * the preview, which the dialog owns, so it must be stopped before they are deleted.
 */
#include "play/output_dialog.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>

#include "common/cardtexts.h"
#include "play/generator_page.h"
#include "play/mediafile_page.h"
#include "play/output_resource.h"
#include "play/play_app.h"
#include "play/play_messages.h"
#include "play/send_timecode.h"

namespace {

enum {
    STANDARD_PREFERRED = 25,  // "1080P 25"
    CONTROLS_GAP_DLU = 4,     // between the preview and the controls below it
};

// Message ids of the dialog's window in the dictionary.
enum {
    MSG_NO_STANDARD = 100,
    MSG_NO_10BIT = 101,
    MSG_SOURCE_FAILED = 102,
    MSG_PREFILL_FAILED = 103,
    MSG_POOL_FAILED = 104,
    MSG_THREADS_FAILED = 105,
};

// Without a selection the result is -1, which no line holds as data here, so callers can test for
// a negative value.
int32_t SelectedData(HWND combo) {
    int line = ComboBox_GetCurSel(combo);
    return line < 0 ? -1 : int32_t(ComboBox_GetItemData(combo, line));
}

// The data goes to the index that the insertion returns, which stays right even if the combo box
// sorts its lines.
void AddLine(HWND combo, const wchar_t* text, int32_t data) {
    int line = ComboBox_AddString(combo, text);
    ComboBox_SetItemData(combo, line, data);
}

// A child's rectangle in its parent's client co-ordinates.
RECT RectIn(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    // A null source window means screen co-ordinates, and the RECT is converted as its two corner
    // points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// A count of zero or less gives an empty port list. The SEND_CARD is copied but the card record it
// points to is not, so that record must outlive the dialog.
CDlgSend::CDlgSend(const int* ports, int count, const SEND_CARD& card)
    : CDialog(IDD_DLG_SEND),
      m_sendPorts(ports, ports + (count > 0 ? count : 0)),
      m_card(card),
      m_pPages{},
      m_nCurrentPage(SEND_PAGE_GENERATOR),
      m_pPreview(nullptr) {}

// The order matters: the controls are moved while the preview and the pages do not exist yet, as
// PlaceControlsBelow shifts every child window. CreatePages comes after it because it measures the
// controls where they finally stand.
BOOL CDlgSend::OnInitDialog() {
    HWND ports = Item(IDC_COMBO_PORT);
    // The text counts from 1 and the data from 0: index 0 is shown as "Port 1".
    for (int port : m_sendPorts) AddLine(ports, (L"Port " + std::to_wstring(port + 1)).c_str(), port);
    ComboBox_SetCurSel(ports, 0);
    FillStandards();
    HWND depth = Item(IDC_COMBO_DEPTH);
    AddLine(depth, L"8 bit", 8);
    // The depth list is built once, from the first port's flags; OnStart tests the flag of the
    // port that is really chosen.
    const ZRAPI_PORT_INFO* first = m_sendPorts.empty() ? nullptr : &m_card.card->ports[m_sendPorts[0]];
    if (first && (first->flags & ZRAPI_PORT_FLAG_SEND_10BIT)) AddLine(depth, L"10 bit", 10);
    ComboBox_SetCurSel(depth, 0);

    RECT client;
    GetClientRect(Handle(), &client);
    // A 16:9 area with a margin of 2 pixels at the left, top and right. For a client width of 644
    // it is 640 wide and (5796 - 36) / 16 = 360 high, so its bottom is 362.
    const RECT preview = {2, 2, client.right - 2, 2 + (client.right * 9 - 36) / 16};
    PlaceControlsBelow(preview.bottom);
    m_pPreview = new (std::nothrow) CAVDataDisplayWnd;
    // The test goes on without a preview when its window cannot be created; later uses check for
    // null or pass the null on in the setup.
    if (m_pPreview && !m_pPreview->Create(Handle(), IDC_SEND_PREVIEW, preview)) {
        delete m_pPreview;
        m_pPreview = nullptr;
    }
    Button_SetCheck(Item(IDC_CHECK_PREVIEW), BST_CHECKED);
    CreatePages();
    // Posted rather than sent, so the first page is shown through the normal command route once
    // the message loop runs again.
    PostMessageW(Handle(), WM_COMMAND, IDC_BTN_PAGE_GENERATOR, 0);

    // The session learns this state from OnStart, which reads the box into the setup.
    Button_SetCheck(Item(IDC_CHECK_OVERLAY), BST_CHECKED);
    g_dictionary.TranslateWindow(Handle(), IDD_DLG_SEND);
    return TRUE;
}

void CDlgSend::PlaceControlsBelow(int preview_bottom) {
    RECT gap = {0, 0, 0, CONTROLS_GAP_DLU};
    // Turns the gap from vertical dialog units into pixels, so it follows the dialog's font.
    MapDialogRect(Handle(), &gap);
    int top = INT_MAX;
    for (HWND c = GetWindow(Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        top = std::min<int>(top, RectIn(Handle(), c).top);
    // INT_MAX is left only when there are no child windows, and then there is nothing to measure
    // or move.
    if (top == INT_MAX) return;
    // One distance for all controls. With a preview bottom of 362, a gap of 7 pixels and the
    // topmost control at 10 it is 359; a negative value moves them up.
    const int shift = preview_bottom + gap.bottom - top;
    for (HWND c = GetWindow(Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const RECT r = RectIn(Handle(), c);
        // Leaving the z-order alone also keeps the sibling order that this loop is walking.
        SetWindowPos(c, nullptr, r.left, r.top + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT window;
    GetWindowRect(Handle(), &window);
    // The frame keeps its size, so adding the shift to the outer height adds the same amount to
    // the client area.
    SetWindowPos(Handle(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top + shift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Asks twice, first for the number of standards and then for their ids. A result of 0 counts as
// failure here; the list then stays empty and OnStart asks for a standard.
void CDlgSend::FillStandards() {
    HWND combo = Item(IDC_COMBO_STANDARD);
    uint32_t count = 0;
    if (ZRCrossApi_GetSendVSTDArray(m_card.card, nullptr, 0, &count) == 0 || count == 0) return;
    std::vector<uint32_t> ids(count);
    if (ZRCrossApi_GetSendVSTDArray(m_card.card, ids.data(), count, nullptr) == 0) return;
    for (uint32_t id : ids) AddLine(combo, GetVideoStandardName(int(id)), int32_t(id));
    // The combo box's own prefix search, from the second line on and round to the first.
    SendMessageW(combo, CB_SELECTSTRING, 0, LPARAM(GetVideoStandardName(STANDARD_PREFERRED)));
}

void CDlgSend::CreatePages() {
    const RECT start = RectIn(Handle(), Item(IDC_BTN_START));
    const RECT selector = RectIn(Handle(), Item(IDC_BTN_PAGE_GENERATOR));
    RECT client;
    GetClientRect(Handle(), &client);
    // The pages share the space between the page selector buttons and the Start button.
    const RECT area = {start.left, selector.bottom + 1, client.right - 10, start.top - 2};
    m_pPages[SEND_PAGE_GENERATOR] = new (std::nothrow) CDlgAVGenerator(&m_session);
    m_pPages[SEND_PAGE_MEDIAFILE] = new (std::nothrow) CDlgAVMediaFile(&m_session);
    // The loop variable is a reference to the array slot, so a page whose window fails becomes
    // null there and the other methods pass over it.
    for (CAVDataDialog*& page : m_pPages) {
        if (page == nullptr) continue;
        if (!page->Create(Handle())) {
            delete page;
            page = nullptr;
            continue;
        }
        SetWindowPos(page->Handle(), nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EnableWindow(Item(IDC_BTN_PAGE_MEDIAFILE), m_pPages[SEND_PAGE_MEDIAFILE] != nullptr);
}

void CDlgSend::OnCommand(int id, int code) {
    static const COMMAND_ROUTE<CDlgSend> kRoutes[] = {
        {IDC_BTN_START, &CDlgSend::OnStart},
        {IDC_BTN_STOP, &CDlgSend::OnStop},
        {IDC_CHECK_PREVIEW, &CDlgSend::OnPreview},
        {IDC_CHECK_OVERLAY, &CDlgSend::OnOverlay},
        {IDC_BTN_PAGE_GENERATOR, &CDlgSend::OnPageGenerator},
        {IDC_BTN_PAGE_MEDIAFILE, &CDlgSend::OnPageMediaFile},
    };
    // Ids without a route go to the base class.
    if (!RouteCommand(this, kRoutes, id)) CDialog::OnCommand(id, code);
}

bool CDlgSend::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
    static const MESSAGE_ROUTE<CDlgSend> kRoutes[] = {
        {WM_TIMECODE_UPDATE, &CDlgSend::OnTimecodeUpdate},
    };
    return RouteMessage(this, kRoutes, msg, wparam, lparam, result);
}

void CDlgSend::Message(int text_id, const wchar_t* fallback) {
    MessageBoxW(Handle(), g_dictionary.Text(IDD_DLG_SEND, text_id, fallback), kAppName, MB_OK | MB_ICONWARNING);
}

void CDlgSend::OnStart() {
    if (!m_session.IsStopped()) return;
    const int32_t standard = SelectedData(Item(IDC_COMBO_STANDARD));
    if (standard < 0) return Message(MSG_NO_STANDARD, L"please select output video stardard");
    // Anything but 10 counts as 8 bits, including the -1 of an empty selection.
    const int32_t bits = SelectedData(Item(IDC_COMBO_DEPTH)) == 10 ? 10 : 8;
    const int32_t port = SelectedData(Item(IDC_COMBO_PORT));
    CAVDataDialog* page = m_pPages[m_nCurrentPage];
    // The range is checked before the port is used as an index into the card's ports; an empty
    // port list arrives here as -1.
    if (page == nullptr || port < 0 || port >= ZRAPI_MAX_PORTS) return;
    if (bits == 10 && !(m_card.card->ports[port].flags & ZRAPI_PORT_FLAG_SEND_10BIT))
        return Message(MSG_NO_10BIT, L"设备不支持 10 bit输出");
    const SEND_SETUP setup = {m_card.handle, port, standard, bits, IsChecked(IDC_CHECK_OVERLAY), page, m_pPreview,
                              Handle()};
    int32_t card_result = 0;
    const SEND_START started = m_session.Start(setup, &card_result);
    // The choices are locked only after a successful start, so after a failure the operator can
    // change them and try again.
    if (started == SEND_STARTED)
        SetControlsSending(true);
    else
        ShowStartFailure(started, card_result);
}

// A refusal by the card is explained from card_result, the other failures from the dictionary. A
// code that is neither shows nothing.
void CDlgSend::ShowStartFailure(SEND_START failure, int32_t card_result) {
    static const struct {
        SEND_START failure;
        int text_id;
        const wchar_t* fallback;
    } kTexts[] = {
        {SEND_SOURCE_FAILED, MSG_SOURCE_FAILED, L"媒体数据准备失败，请重新选择文件"},
        {SEND_POOL_FAILED, MSG_POOL_FAILED, L"The output buffers cannot be had."},
        {SEND_PREFILL_FAILED, MSG_PREFILL_FAILED, L"The source did not fill the output queue in time."},
        {SEND_THREADS_FAILED, MSG_THREADS_FAILED, L"The output threads cannot be started."},
    };
    if (failure == SEND_CARD_REFUSED) {
        MessageBoxW(Handle(), GetCardErrorText(card_result), kAppName, MB_OK | MB_ICONWARNING);
        return;
    }
    for (const auto& t : kTexts)
        if (t.failure == failure) Message(t.text_id, t.fallback);
}

// OnDestroy calls this too, whether or not a session is running, hence the check that the window
// still exists.
void CDlgSend::OnStop() {
    m_session.Stop();
    if (Handle()) SetControlsSending(false);
}

void CDlgSend::SetControlsSending(bool sending) {
    const int choosing[] = {IDC_COMBO_PORT, IDC_COMBO_STANDARD, IDC_COMBO_DEPTH, IDC_BTN_START,
                            IDC_BTN_PAGE_GENERATOR};
    for (int id : choosing) EnableWindow(Item(id), !sending);
    // Handled apart from the other controls, or stopping would enable the button of a page that
    // could not be created.
    EnableWindow(Item(IDC_BTN_PAGE_MEDIAFILE), !sending && m_pPages[SEND_PAGE_MEDIAFILE] != nullptr);
    EnableWindow(Item(IDC_BTN_STOP), sending);
}

// Changes only the window's visibility; the session keeps the preview pointer it was started with.
void CDlgSend::OnPreview() {
    if (m_pPreview) ShowWindow(m_pPreview->Handle(), IsChecked(IDC_CHECK_PREVIEW) ? SW_SHOW : SW_HIDE);
}

bool CDlgSend::IsChecked(int id) const { return Button_GetCheck(Item(id)) == BST_CHECKED; }

// This box stays enabled while sending, so the overlay can be switched during a running session.
void CDlgSend::OnOverlay() {
    m_session.SetOverlay(IsChecked(IDC_CHECK_OVERLAY));
    // The generator page draws its picture into every item once more, without the old text.
    if (m_pPages[m_nCurrentPage]) m_pPages[m_nCurrentPage]->ResetCount();
}

void CDlgSend::OnPageGenerator() { ShowPage(SEND_PAGE_GENERATOR); }

void CDlgSend::OnPageMediaFile() { ShowPage(SEND_PAGE_MEDIAFILE); }

// Refused while the session runs: m_nCurrentPage must keep naming the page that was handed over as
// the source, since OnOverlay and OnTimecodeUpdate address it through that index.
void CDlgSend::ShowPage(int page) {
    if (m_pPages[page] == nullptr || !m_session.IsStopped()) return;
    m_nCurrentPage = page;
    const int selectors[SEND_PAGES] = {IDC_BTN_PAGE_GENERATOR, IDC_BTN_PAGE_MEDIAFILE};
    for (int i = 0; i < SEND_PAGES; ++i) {
        // Draws the current page's button as pressed and the other as released, without causing a
        // click.
        SendMessageW(Item(selectors[i]), BM_SETSTATE, i == page, 0);
        if (m_pPages[i]) ShowWindow(m_pPages[i]->Handle(), i == page ? SW_SHOW : SW_HIDE);
    }
}

INT_PTR CDlgSend::OnTimecodeUpdate(WPARAM, LPARAM lparam) {
    wchar_t text[SEND_TIMECODE_CHARS];
    // The whole timecode is packed into the message parameter, so there is no buffer to free. The
    // queue length below is read when the message is handled, not when it was posted.
    SEND_TIMECODE::Unpack(lparam).Format(text);
    SetWindowTextW(Item(IDC_STATIC_TIMECODE), text);
    if (m_pPages[m_nCurrentPage]) m_pPages[m_nCurrentPage]->ShowCacheCount(uint32_t(m_session.QueuedFrames()));
    return 0;
}

void CDlgSend::OnDestroy() {
    // Must come first, because the session was given pointers to a page and the preview.
    OnStop();
    for (CAVDataDialog*& page : m_pPages) {
        if (page) page->Destroy();
        delete page;
        page = nullptr;
    }
    if (m_pPreview) m_pPreview->Destroy();
    delete m_pPreview;
    m_pPreview = nullptr;
}
