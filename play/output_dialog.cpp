#include "play/output_dialog.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "common/cardtexts.h"
#include "common/mediahelpers.h"
#include "play/generator_page.h"
#include "play/mediafile_page.h"
#include "play/output_resource.h"
#include "play/play_app.h"
#include "play/play_messages.h"

namespace {

enum {
    PREFILL_STEP_MS = 20,
    PREFILL_LIMIT_MS = 10000,
    PREFILL_FRAMES = 8,
    PREFILL_FRAMES_LARGE = 50,  // above 1080 lines
    PICTURE_REDRAW_FRAMES = 60,
    THREAD_WAIT_MS = 100,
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
};

const AUDIO_FORMAT kSendAudio = {2, 48000, 6, 0, 3};

int32_t SelectedData(HWND combo) {
    int line = ComboBox_GetCurSel(combo);
    return line < 0 ? -1 : int32_t(ComboBox_GetItemData(combo, line));
}

void AddLine(HWND combo, const wchar_t* text, int32_t data) {
    int line = ComboBox_AddString(combo, text);
    ComboBox_SetItemData(combo, line, data);
}

// A child's rectangle in its parent's client co-ordinates.
RECT RectIn(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

CDlgSend::CDlgSend(const int* ports, int count, const SEND_CARD& card)
    : CDialog(IDD_DLG_SEND),
      m_sendPorts(ports, ports + (count > 0 ? count : 0)),
      m_card(card),
      m_pPages{},
      m_nCurrentPage(SEND_PAGE_GENERATOR),
      m_pPreview(nullptr),
      m_hSend(nullptr),
      m_hProducerEvent(nullptr),
      m_hSenderEvent(nullptr),
      m_hPreviewEvent(nullptr),
      m_bOverlay(0),
      m_layout{},
      m_timecodePlace{},
      m_nFourcc(FOURCC_UYVY),
      m_pTimecode(nullptr),
      m_szTimecode{} {}

CDlgSend::~CDlgSend() {
    // The need-data callback may set the sender event until the send has stopped.
    for (HANDLE* e : {&m_hProducerEvent, &m_hSenderEvent, &m_hPreviewEvent}) {
        if (*e) CloseHandle(*e);
        *e = nullptr;
    }
}

BOOL CDlgSend::OnInitDialog() {
    HWND ports = Item(IDC_COMBO_PORT);
    for (int port : m_sendPorts) AddLine(ports, (L"Port " + std::to_wstring(port + 1)).c_str(), port);
    ComboBox_SetCurSel(ports, 0);
    FillStandards();
    HWND depth = Item(IDC_COMBO_DEPTH);
    AddLine(depth, L"8 bit", 8);
    const ZRAPI_PORT_INFO* first = m_sendPorts.empty() ? nullptr : &m_card.card->ports[m_sendPorts[0]];
    if (first && (first->flags & ZRAPI_PORT_FLAG_SEND_10BIT)) AddLine(depth, L"10 bit", 10);
    ComboBox_SetCurSel(depth, 0);

    RECT client;
    GetClientRect(Handle(), &client);
    const RECT preview = {2, 2, client.right - 2, 2 + (client.right * 9 - 36) / 16};
    PlaceControlsBelow(preview.bottom);
    m_pPreview = new (std::nothrow) CAVDataDisplayWnd;
    if (m_pPreview && !m_pPreview->Create(Handle(), IDC_SEND_PREVIEW, preview)) {
        delete m_pPreview;
        m_pPreview = nullptr;
    }
    Button_SetCheck(Item(IDC_CHECK_PREVIEW), BST_CHECKED);
    CreatePages();
    PostMessageW(Handle(), WM_COMMAND, IDC_BTN_PAGE_GENERATOR, 0);

    Button_SetCheck(Item(IDC_CHECK_OVERLAY), BST_CHECKED);
    m_pTimecode = TimeCodeGenerator_CreateInstance();
    m_pool.Init(SEND_POOL_ITEMS);
    m_hProducerEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hSenderEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hPreviewEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_dictionary.TranslateWindow(Handle(), IDD_DLG_SEND);
    return TRUE;
}

void CDlgSend::PlaceControlsBelow(int preview_bottom) {
    RECT gap = {0, 0, 0, CONTROLS_GAP_DLU};
    MapDialogRect(Handle(), &gap);
    int top = INT_MAX;
    for (HWND c = GetWindow(Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        top = std::min<int>(top, RectIn(Handle(), c).top);
    if (top == INT_MAX) return;
    const int shift = preview_bottom + gap.bottom - top;
    for (HWND c = GetWindow(Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const RECT r = RectIn(Handle(), c);
        SetWindowPos(c, nullptr, r.left, r.top + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT window;
    GetWindowRect(Handle(), &window);
    SetWindowPos(Handle(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top + shift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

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
    const RECT area = {start.left, selector.bottom + 1, client.right - 10, start.top - 2};
    m_pPages[SEND_PAGE_GENERATOR] = new (std::nothrow) CDlgAVGenerator(this);
    m_pPages[SEND_PAGE_MEDIAFILE] = new (std::nothrow) CDlgAVMediaFile(this);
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
    if (m_hSend) return;
    CAVDataDialog* page = m_pPages[m_nCurrentPage];
    const int32_t standard = SelectedData(Item(IDC_COMBO_STANDARD));
    if (standard < 0) {
        Message(MSG_NO_STANDARD, L"please select output video stardard");
        return;
    }
    const int32_t bits = SelectedData(Item(IDC_COMBO_DEPTH)) == 10 ? 10 : 8;
    const int32_t port = SelectedData(Item(IDC_COMBO_PORT));
    if (page == nullptr || port < 0 || port >= ZRAPI_MAX_PORTS) return;
    FillFrameLayout(&m_layout, standard, bits);
    if (bits == 10) {
        if (!(m_card.card->ports[port].flags & ZRAPI_PORT_FLAG_SEND_10BIT)) {
            Message(MSG_NO_10BIT, L"设备不支持 10 bit输出");
            return;
        }
        m_nFourcc = FOURCC_V210;
    } else {
        m_nFourcc = FOURCC_UYVY;
    }
    const int W = m_layout.width, H = m_layout.height;
    m_timecodePlace = PlaceTimecode(W, H, m_nFourcc);
    if (m_pTimecode) m_pTimecode->Init(m_timecodePlace.glyph_width, m_timecodePlace.glyph_height, m_nFourcc);

    page->SetFormat(W, H, m_nFourcc, m_layout.rate_num, m_layout.rate_den);
    const int32_t started = page->Start();
    if (started != SOURCE_STARTED) {
        if (started == SOURCE_START_FAILED) Message(MSG_SOURCE_FAILED, L"媒体数据准备失败，请重新选择文件");
        return;
    }
    if (!PreparePool()) {
        Message(MSG_POOL_FAILED, L"The output buffers cannot be had.");
        page->Stop();
        return;
    }
    m_bOverlay = Button_GetCheck(Item(IDC_CHECK_OVERLAY)) == BST_CHECKED;
    ResetEvent(m_hProducerEvent);
    ResetEvent(m_hSenderEvent);
    ResetEvent(m_hPreviewEvent);
    m_producerThread.Start(&CDlgSend::ProducerThread, this, 0);
    if (!WaitForPrefill()) {
        Message(MSG_PREFILL_FAILED, L"The source did not fill the output queue in time.");
        StopProducer();
        page->Stop();
        return;
    }

    ZRAPI_SEND_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.need_data_cb = &CDlgSend::NeedDataCB;
    param.ctx = this;
    param.video_standard = uint32_t(standard);
    param.fourcc = m_nFourcc;
    param.video_sample_bits = uint32_t(bits);
    ZRAPI_HANDLE send = nullptr;
    const int32_t r = ZRCrossApi_BeginSend(&send, &param, ZRCROSSAPI_SEND_PARAM_SIZE, m_card.handle, port);
    if (r != 0) {
        m_hSend = nullptr;
        MessageBoxW(Handle(), GetCardErrorText(r), kAppName, MB_OK | MB_ICONWARNING);
        StopProducer();
        page->Stop();
        return;
    }
    m_hSend = send;
    m_senderThread.Start(&CDlgSend::SenderThread, this, THREAD_PRIORITY_HIGHEST);
    m_previewThread.Start(&CDlgSend::PreviewThread, this, 0);
    SetControlsSending(true);
}

bool CDlgSend::PreparePool() {
    m_pool.Reset();
    const int audio_samples = m_layout.audio_samples;
    const uint32_t block = uint32_t(m_layout.block_bytes);
    CAVDataPool::List* free = m_pool.LockFree();
    bool ok = int(free->size()) == SEND_POOL_ITEMS && block >= uint32_t(m_layout.frame_bytes) && block > 0;
    for (AV_DATA* item : *free) {
        if (item == nullptr || !item->Prepare(block, kSendAudio, audio_samples)) ok = false;
    }
    m_pool.UnlockFree();
    return ok;
}

bool CDlgSend::WaitForPrefill() {
    const int needed = m_layout.height > 1080 ? PREFILL_FRAMES_LARGE : PREFILL_FRAMES;
    for (int waited = 0; m_pool.GetDataCount() < needed; waited += PREFILL_STEP_MS) {
        if (waited >= PREFILL_LIMIT_MS || m_producerThread.m_nState == TThread_t::STATE_NONE) return false;
        Sleep(PREFILL_STEP_MS);
    }
    return true;
}

void CDlgSend::StopProducer() { m_producerThread.Stop(m_hProducerEvent, INFINITE); }

void CDlgSend::OnStop() {
    m_senderThread.Stop(m_hSenderEvent, INFINITE);
    StopProducer();
    m_previewThread.Stop(m_hPreviewEvent, INFINITE);
    if (m_hSend) ZRCrossApi_StopSend(m_hSend);
    m_hSend = nullptr;
    ReturnPreviewFrames();
    if (Handle()) SetControlsSending(false);
    if (m_pPages[m_nCurrentPage]) m_pPages[m_nCurrentPage]->Stop();
}

void CDlgSend::ReturnPreviewFrames() {
    ATLock_t hold(&m_previewLock);
    m_pool.LockFree();
    for (AV_DATA* item : m_previewList) m_pool.PutFree(item);
    m_pool.UnlockFree();
    m_previewList.clear();
}

void CDlgSend::SetControlsSending(bool sending) {
    const int choosing[] = {IDC_COMBO_PORT, IDC_COMBO_STANDARD, IDC_COMBO_DEPTH, IDC_BTN_START,
                            IDC_BTN_PAGE_GENERATOR};
    for (int id : choosing) EnableWindow(Item(id), !sending);
    EnableWindow(Item(IDC_BTN_PAGE_MEDIAFILE), !sending && m_pPages[SEND_PAGE_MEDIAFILE] != nullptr);
    EnableWindow(Item(IDC_BTN_STOP), sending);
}

void CDlgSend::OnPreview() {
    if (m_pPreview)
        ShowWindow(m_pPreview->Handle(), Button_GetCheck(Item(IDC_CHECK_PREVIEW)) == BST_CHECKED ? SW_SHOW : SW_HIDE);
}

void CDlgSend::OnOverlay() {
    m_bOverlay = Button_GetCheck(Item(IDC_CHECK_OVERLAY)) == BST_CHECKED;
    // The generator page draws its picture into every item once more, without the old text.
    if (m_pPages[m_nCurrentPage]) m_pPages[m_nCurrentPage]->ResetCount();
}

void CDlgSend::OnPageGenerator() { ShowPage(SEND_PAGE_GENERATOR); }

void CDlgSend::OnPageMediaFile() { ShowPage(SEND_PAGE_MEDIAFILE); }

void CDlgSend::ShowPage(int page) {
    if (m_pPages[page] == nullptr || m_hSend) return;
    m_nCurrentPage = page;
    const int selectors[SEND_PAGES] = {IDC_BTN_PAGE_GENERATOR, IDC_BTN_PAGE_MEDIAFILE};
    for (int i = 0; i < SEND_PAGES; ++i) {
        SendMessageW(Item(selectors[i]), BM_SETSTATE, i == page, 0);
        if (m_pPages[i]) ShowWindow(m_pPages[i]->Handle(), i == page ? SW_SHOW : SW_HIDE);
    }
}

INT_PTR CDlgSend::OnTimecodeUpdate(WPARAM, LPARAM lparam) {
    const uint32_t tc = uint32_t(lparam);
    wchar_t text[16];
    swprintf(text, 16, L"%02d:%02d:%02d:%02d", int(tc >> 24 & 0xFF), int(tc >> 16 & 0xFF), int(tc >> 8 & 0xFF),
             int(tc & 0xFF));
    SetWindowTextW(Item(IDC_STATIC_TIMECODE), text);
    if (m_pPages[m_nCurrentPage]) m_pPages[m_nCurrentPage]->ShowCacheCount(uint32_t(m_pool.GetDataCount()));
    return 0;
}

void CDlgSend::OnDestroy() {
    OnStop();
    for (CAVDataDialog*& page : m_pPages) {
        if (page) page->Destroy();
        delete page;
        page = nullptr;
    }
    if (m_pPreview) m_pPreview->Destroy();
    delete m_pPreview;
    m_pPreview = nullptr;
    if (m_pTimecode) m_pTimecode->Release();
    m_pTimecode = nullptr;
    m_pool.Clear();
}

void ZRAPI_CALL CDlgSend::NeedDataCB(uint32_t* event, void* ctx) {
    if (event && *event == ZRAPI_SEND_EVENT_NEED_DATA && ctx) SetEvent(static_cast<CDlgSend*>(ctx)->m_hSenderEvent);
}

DWORD WINAPI CDlgSend::ProducerThread(void* param) {
    static_cast<CDlgSend*>(param)->Produce();
    return 0;
}

DWORD WINAPI CDlgSend::SenderThread(void* param) {
    static_cast<CDlgSend*>(param)->Send();
    return 0;
}

DWORD WINAPI CDlgSend::PreviewThread(void* param) {
    static_cast<CDlgSend*>(param)->Preview();
    return 0;
}

void CDlgSend::Produce() {
    CAVDataDialog* page = m_pPages[m_nCurrentPage];
    const double rate = double(m_layout.rate_num) / double(m_layout.rate_den);
    const time_t start = time(nullptr);
    uint64_t n = 0;
    while (!m_producerThread.m_bQuit) {
        SetEvent(m_producerThread.m_hRunning);
        AV_DATA* item = m_pool.GetFree(0);
        if (item == nullptr) {
            WaitForSingleObject(m_hProducerEvent, THREAD_WAIT_MS);
            continue;
        }
        ++n;
        const int64_t seconds = int64_t(double(n) * (1.0 / rate));
        const int frame = int(double(n) - double(seconds) * rate);
        const time_t t = start + time_t(seconds);
        struct tm local = {};
        localtime_s(&local, &t);
        swprintf(m_szTimecode, 40, L"%04d-%02d-%02d %02d:%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, frame);
        uint8_t* picture = reinterpret_cast<uint8_t*>(item->buffer->m_pData);
        // The result is not used: the frame is queued in any case, so the pre-fill completes.
        page->FillFrame(page->GetCount() >= PICTURE_REDRAW_FRAMES ? nullptr : picture, item->sample, n);
        item->buffer->m_nLength = uint32_t(m_layout.frame_bytes);
        const TIMECODE_PLACE& tc = m_timecodePlace;
        if (m_bOverlay && m_pTimecode && tc.cells > 0) {
            uint8_t* planes[4] = {picture, nullptr, nullptr, nullptr};
            int strides[4] = {m_layout.line_bytes, 0, 0, 0};
            m_pTimecode->Draw(planes, strides, m_nFourcc, m_layout.width, m_layout.height, tc.x, tc.y,
                              m_szTimecode + (TIMECODE_TEXT_CELLS - tc.cells));
        }
        m_pool.PutData(item);
    }
}

void CDlgSend::Send() {
    const double rate = double(m_layout.rate_num) / double(m_layout.rate_den);
    const uint32_t audio_capacity = uint32_t(m_layout.audio_samples) * 2;
    SetEvent(m_hSenderEvent);  // the first block goes out without waiting for a request
    while (!m_senderThread.m_bQuit) {
        SetEvent(m_senderThread.m_hRunning);
        if (WaitForSingleObject(m_hSenderEvent, THREAD_WAIT_MS) != WAIT_OBJECT_0) continue;
        if (m_senderThread.m_bQuit) break;
        AV_DATA* item = m_pool.GetData();
        if (item == nullptr) {
            std::printf("Send buffer is empty! The computer is too slow?\n\n");
            std::fflush(stdout);
            continue;
        }
        int h = 0, m = 0, s = 0, f = 0;
        FramesToTimecode(uint64_t(item->sample->pts_start), &h, &m, &s, &f, rate);
        const uint32_t tc = uint32_t(h & 0xFF) << 24 | uint32_t(m) << 16 | uint32_t(s) << 8 | uint32_t(f & 0xFF);
        ZRAPI_SEND_DATA data;
        std::memset(&data, 0, sizeof data);
        data.video = reinterpret_cast<uint8_t*>(item->buffer->m_pData);
        data.video_len = item->buffer->m_nLength;
        data.video_buf_size = item->buffer->m_nCapacity;
        for (int i = 0; i < 2; ++i) {
            data.audio[i] = item->sample->planes[i];
            data.audio_len[i] = item->sample->plane_bytes[i];
            data.audio_buf_size[i] = audio_capacity;
        }
        if (ZRCrossApi_SetData(&data, ZRAPI_SEND_DATA_SIZE, m_hSend) != 0) {
            // Sent again at the next request.
            m_pool.LockData()->push_front(item);
            m_pool.UnlockData();
            continue;
        }
        {
            ATLock_t hold(&m_previewLock);
            m_previewList.push_back(item);
        }
        SetEvent(m_hProducerEvent);
        SetEvent(m_hPreviewEvent);
        PostMessageW(Handle(), WM_TIMECODE_UPDATE, 0, LPARAM(tc));
    }
}

void CDlgSend::Preview() {
    MediaSample video;
    YTMedia_Video_InitSampleData(&video, m_nFourcc, 0, m_layout.width, m_layout.line_bytes, m_layout.height, nullptr);
    if (m_pPreview) m_pPreview->ResetMeters();
    while (!m_previewThread.m_bQuit) {
        SetEvent(m_previewThread.m_hRunning);
        if (WaitForSingleObject(m_hPreviewEvent, THREAD_WAIT_MS) != WAIT_OBJECT_0) continue;
        if (m_previewThread.m_bQuit) break;
        AV_DATA* item = nullptr;
        {
            ATLock_t hold(&m_previewLock);
            if (!m_previewList.empty()) {
                item = m_previewList.front();
                m_previewList.pop_front();
            }
        }
        if (item == nullptr) continue;
        if (m_pPreview && IsWindowVisible(m_pPreview->Handle())) {
            video.planes[0] = reinterpret_cast<uint8_t*>(item->buffer->m_pData);
            video.plane_bytes[0] = item->buffer->m_nLength;
            video.data_bytes = item->buffer->m_nLength;
            m_pPreview->Draw(&video, item->sample, DISPLAY_DRAW_ALL);
        }
        m_pool.PutFree(item);
        // The preview shows the oldest sent frame of each wake-up and drops the rest.
        ReturnPreviewFrames();
    }
}
