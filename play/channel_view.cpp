/*
 * Runs the preview of one port. Setup binds the dialog to a card and registers the signal
 * callback, which posts a message so that the window itself does the restart. Start reads the
 * signal, sizes the pools, begins the capture and then starts the render thread. The capture
 * callbacks copy data into free pool items, and the render thread draws the queued items and hands
 * them back. Stop ends the capture and then the thread, and has to come before anything they use
 * is resized or freed.
 */
#include "play/channel_view.h"

#include <cstring>
#include <new>
#include <string>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "common/cardtexts.h"
#include "play/play_app.h"
#include "play/play_layout.h"
#include "play/play_messages.h"
#include "play/resource.h"

namespace {

enum {
    AUDIO_POOL_ITEMS = 100,
    AUDIO_ITEM_SAMPLES = 2400,
    AUDIO_BYTES_PER_SAMPLE = 4,  // two 16-bit channels interleaved
    // 2400 samples of 4 bytes make 9600 bytes, which is 50 ms of sound at 48 kHz.
    AUDIO_ITEM_BYTES = AUDIO_ITEM_SAMPLES * AUDIO_BYTES_PER_SAMPLE,
    NO_SIGNAL_WIDTH = 1920,
    NO_SIGNAL_HEIGHT = 1080,
    RENDER_WAIT_MS = 200,
};

}  // namespace

CDlgChannel::CDlgChannel()
    : CDialog(IDD_DLG_CHANNEL),
      m_pDisplay(nullptr),
      m_pCard(nullptr),
      m_nPort(0),
      m_hCard(nullptr),
      m_hCapture(nullptr),
      m_hView(nullptr),
      m_bSignalNotify(false),
      m_bPoolError(false),
      m_videoInfo{},
      m_audioInfo{},
      m_audioFormat{2, 48000, 1, 0, 3},
      m_szName{},
      m_nWidth(0),
      m_nHeight(0),
      m_nFourcc(FOURCC_UYVY),
      m_nFrameBytes(0),
      m_rate{25, 1},
      m_bProgressive(1),
      m_hVideoEvent(nullptr) {}

// Called here because virtual calls no longer reach this class's OnDestroy once the base
// destructor runs.
CDlgChannel::~CDlgChannel() { Destroy(); }

BOOL CDlgChannel::OnInitDialog() {
    m_pDisplay = new (std::nothrow) CAVDataDisplayWnd;
    // A failed display leaves the pointer null. Its users test for that, so the channel can still
    // capture without a picture.
    if (m_pDisplay && !m_pDisplay->Create(Handle(), IDC_DISPLAY, RECT{0, 0, 100, 100})) {
        delete m_pDisplay;
        m_pDisplay = nullptr;
    }
    m_videoInfo.video_standard = VIDEO_STANDARD_NONE;
    PostMessageW(Handle(), WM_SIGNAL_TEXT, 1, 0);
    // Auto-reset: several frames queued before a wait leave one signal, so Render empties the
    // queue before it waits again.
    m_hVideoEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_audioPool.Resize(AUDIO_POOL_ITEMS);
    // The audio items have a fixed size, so they are allocated once and not at each start. An item
    // below 9600 bytes counts as a failure because OnAudio copies up to that many. The failure is
    // remembered, and SizePools then refuses every start.
    m_bPoolError = !AllocateFreeSamples(&m_audioPool, [this](MediaSample* s) {
        return YTMedia_Audio_AllocSampleData(s, &m_audioFormat, AUDIO_ITEM_SAMPLES) != PICTURO_OK ||
                       s->plane_bytes[0] < AUDIO_ITEM_BYTES
                   ? -1
                   : 0;
    });
    // The display was created at a nominal 100 by 100, so it is laid out once here.
    OnSize(0, 0);
    return TRUE;
}

// Needs the dialog window to exist, since it stores the handle for the callback and writes the
// label. Ports count from 0 but are shown from 1, so port 0 is labelled 1.
void CDlgChannel::Setup(const ZRAPI_CARD_INFO* card, ZRAPI_HANDLE card_handle, uint32_t port) {
    m_pCard = card;
    m_hCard = card_handle;
    m_nPort = port;
    m_hView = Handle();
    std::wstring label = std::wstring(g_dictionary.Text(IDD_DLG_CHANNEL, 100)) + L" " + std::to_wstring(port + 1) +
                         L" - ";
    SetWindowTextW(Item(IDC_STATIC_PORT), label.c_str());
    // Remembers whether the registration succeeded, so that OnDestroy withdraws only one that was
    // made.
    m_bSignalNotify =
        ZRCrossApi_SetSignalChangeCallBack(&CDlgChannel::Port_SignalChangedCB, this, 1, m_hCard, int32_t(m_nPort)) == 0;
}

void CDlgChannel::Restart() {
    // Start resizes the pools and resets the clocks, which the capture callbacks and the render
    // thread use, so both are ended first.
    Stop();
    Start();
}

void CDlgChannel::Stop() {
    if (m_hCapture) {
        if (m_hCard) ZRCrossApi_StopCapture(m_hCapture);
        m_hCapture = nullptr;
    }
    // The stop is given the event that Render waits on and no time limit. The pools are resized or
    // cleared only after this call.
    m_renderThread.Stop(m_hVideoEvent, INFINITE);
}

// Makes about one second of video items in the current format and empties the audio queue for the
// new capture. The frame size is read from an allocated sample, because OnVideo takes only frames
// of exactly that length. It is zeroed first, so a failed allocation leaves 0 and the result
// false.
bool CDlgChannel::SizePools() {
    m_videoPool.Resize(VideoPoolSize(m_rate));
    m_nFrameBytes = 0;
    bool ok = AllocateFreeSamples(&m_videoPool, [this](MediaSample* s) {
        return YTMedia_Video_CheckAndReAllocSample(s, m_nFourcc, 0, m_nWidth, m_nHeight, 0);
    });
    CMediaSamplePool::List* free = m_videoPool.LockFree();
    if (ok && !free->empty()) m_nFrameBytes = int32_t(free->front()->sample->data_bytes);
    m_videoPool.UnlockFree();
    m_audioPool.Reset();
    return ok && m_nFrameBytes > 0 && !m_bPoolError;
}

void CDlgChannel::Start() {
    // Preset so that a missing card, or a query that writes nothing, counts as no signal.
    m_videoInfo.video_standard = VIDEO_STANDARD_NONE;
    if (m_hCard) ZRCrossApi_GetMediaInfo_2(&m_videoInfo, &m_audioInfo, m_hCard, int32_t(m_nPort));
    PostMessageW(Handle(), WM_SIGNAL_TEXT, 1, 0);
    m_nFourcc = FOURCC_UYVY;
    // Without a signal the capture still runs, as 1920 by 1080 progressive at 25/1.
    const bool signal = m_videoInfo.video_standard != VIDEO_STANDARD_NONE;
    m_nWidth = signal ? int32_t(m_videoInfo.width) : NO_SIGNAL_WIDTH;
    m_nHeight = signal ? int32_t(m_videoInfo.height) : NO_SIGNAL_HEIGHT;
    m_bProgressive = signal ? int32_t(m_videoInfo.progressive) : 1;
    m_rate = ChannelRate(signal, m_videoInfo.rate_num, m_videoInfo.rate_den);
    // Both clocks restart, so the first frame and the first audio block of the new capture each
    // get start time 0.
    m_videoClock.Reset();
    m_audioClock.Reset();
    if (!SizePools()) {
        // Without its buffers the view shows the error and captures nothing.
        SetWindowTextW(Item(IDC_STATIC_SIGNAL), GetCardErrorText(ZR_ERR_MEMORY));
        return;
    }
    ZRAPI_CAPTURE_PARAM param;
    // Fields that are not set below are passed as zero.
    std::memset(&param, 0, sizeof param);
    param.video_sample_bits = 8;
    param.video_cb = &CDlgChannel::Port_VideoCB;
    param.video_ctx = this;
    param.audio_cb = &CDlgChannel::Port_AudioCB;
    param.audio_ctx = this;
    ZRAPI_HANDLE capture = nullptr;
    if (ZRCrossApi_BeginCapture(&capture, &param, ZRCROSSAPI_CAPTURE_PARAM_SIZE, m_hCard, int32_t(m_nPort)) != 0)
        return;
    m_hCapture = capture;
    // Frames that arrive before the thread runs wait in the video pool.
    m_renderThread.Start(&CDlgChannel::RenderThread, this, 0);
}

void ZRAPI_CALL CDlgChannel::Port_SignalChangedCB(uint64_t, void* ctx) {
    // Only posts, so the restart, which stops this very capture, runs in the window's message
    // handling and not inside the library's callback.
    if (ctx) PostMessageW(static_cast<CDlgChannel*>(ctx)->m_hView, WM_SIGNAL_CHANGED, 0, 0);
}

void ZRAPI_CALL CDlgChannel::Port_VideoCB(ZRAPI_CAPTURE_DATA* data, void* ctx) {
    if (data && ctx) static_cast<CDlgChannel*>(ctx)->OnVideo(data);
}

void ZRAPI_CALL CDlgChannel::Port_AudioCB(ZRAPI_CAPTURE_DATA* data, void* ctx) {
    if (data && ctx) static_cast<CDlgChannel*>(ctx)->OnAudio(data);
}

void CDlgChannel::OnVideo(const ZRAPI_CAPTURE_DATA* data) {
    // The exact length keeps the copy inside the sample. A frame of another size is dropped.
    if (data->kind != ZRAPI_CAPTURE_VIDEO || data->length != m_nFrameBytes || data->data == nullptr) return;
    // Taken before a free item is sought, so a first frame that is dropped for want of one still
    // fixes the zero point.
    const uint64_t start = m_videoClock.StartTime(data->frame_counter, m_rate);
    MEDIASAMPLEPOOLDATA* item = m_videoPool.GetFree(1);
    if (item == nullptr) return;
    MediaSample* s = item->sample;
    std::memcpy(s->planes[0], data->data, size_t(data->length));
    s->frame_number = data->frame_counter;
    s->pts_start = int64_t(start);
    m_videoPool.PutData(item);
    // Signalled after the item is queued, so the woken thread finds it.
    SetEvent(m_hVideoEvent);
}

void CDlgChannel::OnAudio(const ZRAPI_CAPTURE_DATA* data) {
    if (data->kind != ZRAPI_CAPTURE_AUDIO || data->data == nullptr || data->length < 0) return;
    const uint64_t start = m_audioClock.StartTime(data->frame_counter, m_rate);
    MEDIASAMPLEPOOLDATA* item = m_audioPool.GetFree(1);
    if (item == nullptr) return;
    MediaSample* s = item->sample;
    // A block larger than the item holds is cut to it, in whole sample pairs.
    int32_t length = data->length < AUDIO_ITEM_BYTES ? data->length : int32_t(AUDIO_ITEM_BYTES);
    length -= length % AUDIO_BYTES_PER_SAMPLE;
    // From here the field holds the used length and no longer the allocated one, which is why the
    // cap above is a constant.
    s->plane_bytes[0] = uint32_t(length);
    s->data_bytes = uint32_t(length);
    std::memcpy(s->planes[0], data->data, size_t(length));
    // The width counts sample pairs: a block of 4802 bytes is cut to 4800 and gives 1200.
    s->width = length / AUDIO_BYTES_PER_SAMPLE;
    s->frame_number = data->frame_counter;
    s->pts_start = int64_t(start);
    m_audioPool.PutData(item);
}

DWORD WINAPI CDlgChannel::RenderThread(void* param) {
    static_cast<CDlgChannel*>(param)->Render();
    return 0;
}

// Chooses the sound for a frame: the first queued block that starts at or after it, with earlier
// blocks going back to the free list. With blocks at 0, 3600 and 7200 and a frame at 3600, block 0
// is freed and block 3600 returned. The last block in the queue is not discarded but taken
// whatever its time. The caller has to return the block with PutFree.
MEDIASAMPLEPOOLDATA* CDlgChannel::TakeAudioFor(const MediaSample* video) {
    if (m_audioPool.GetDataCount() == 0) return nullptr;
    MEDIASAMPLEPOOLDATA* chosen = nullptr;
    CMediaSamplePool::List* data = m_audioPool.LockData();
    while (data->size() > 1) {
        MEDIASAMPLEPOOLDATA* front = data->front();
        data->pop_front();
        if (front->sample->pts_start >= video->pts_start) {
            chosen = front;
            break;
        }
        m_audioPool.PutFree(front);
    }
    if (chosen == nullptr && data->size() == 1) {
        chosen = data->front();
        data->pop_front();
    }
    m_audioPool.UnlockData();
    return chosen;
}

void CDlgChannel::Render() {
    if (m_pDisplay) m_pDisplay->ResetMeters();
    while (m_renderThread.NextPass()) {
        MEDIASAMPLEPOOLDATA* video = m_videoPool.GetData();
        if (video == nullptr) {
            // The time limit makes the loop ask NextPass again even when no frames come.
            WaitForSingleObject(m_hVideoEvent, RENDER_WAIT_MS);
            continue;
        }
        MEDIASAMPLEPOOLDATA* audio = TakeAudioFor(video->sample);
        if (m_pDisplay) m_pDisplay->Draw(video->sample, audio ? audio->sample : nullptr, DISPLAY_DRAW_ALL);
        // Both items go back only after Draw has returned, since a callback may refill a free item
        // at once.
        if (audio) m_audioPool.PutFree(audio);
        m_videoPool.PutFree(video);
    }
}

bool CDlgChannel::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
    static const MESSAGE_ROUTE<CDlgChannel> kRoutes[] = {
        {WM_SIGNAL_TEXT, &CDlgChannel::OnSignalText},
        {WM_SIGNAL_CHANGED, &CDlgChannel::OnSignalChanged},
        {WM_SIZE, &CDlgChannel::OnSize},
    };
    return RouteMessage(this, kRoutes, msg, wparam, lparam, result);
}

INT_PTR CDlgChannel::OnSignalText(WPARAM wparam, LPARAM) {
    if (wparam != 1) return 0;
    const wchar_t* text = nullptr;
    if (m_videoInfo.video_standard == VIDEO_STANDARD_NONE) {
        text = g_dictionary.Text(IDD_DLG_CHANNEL, 101);
    } else if (m_videoInfo.video_standard == VIDEO_STANDARD_NON_STANDARD) {
        // The name is built from the format's own values, and the buffer size is given in
        // characters, not bytes.
        GetVideoFormatName(m_szName, int(sizeof m_szName / sizeof m_szName[0]), &m_videoInfo);
        text = m_szName;
    } else {
        text = GetVideoStandardName(int(m_videoInfo.video_standard));
    }
    SetWindowTextW(Item(IDC_STATIC_SIGNAL), text);
    return 0;
}

INT_PTR CDlgChannel::OnSignalChanged(WPARAM, LPARAM) {
    Restart();
    return 0;
}

INT_PTR CDlgChannel::OnSize(WPARAM, LPARAM) {
    if (m_pDisplay == nullptr) return 0;
    RECT client, label;
    GetClientRect(Handle(), &client);
    HWND port = Item(IDC_STATIC_PORT);
    HWND signal = Item(IDC_STATIC_SIGNAL);
    GetWindowRect(port, &label);
    const int h = label.bottom - label.top;
    RECT pic = ChannelPictureRect(client.right, client.bottom, h);
    MoveWindow(m_pDisplay->Handle(), pic.left, pic.top, pic.right - pic.left, pic.bottom - pic.top, TRUE);
    auto place = [](HWND w, int x, int y) { SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); };
    // The labels are stacked from the bottom: in a client area 300 high with labels of 20, the
    // port is at 252 and the signal at 276.
    place(port, pic.left + 4, client.bottom - 2 * h - 8);
    place(signal, pic.left + 4, client.bottom - h - 4);
    return 0;
}

void CDlgChannel::OnDestroy() {
    // The order matters. The notification is withdrawn first, so that no further restart is asked
    // for; then Stop ends the capture and the thread; only then are the display, the event and the
    // pools freed, all of which the render thread uses.
    if (m_bSignalNotify)
        ZRCrossApi_SetSignalChangeCallBack(&CDlgChannel::Port_SignalChangedCB, this, 0, m_hCard, int32_t(m_nPort));
    m_bSignalNotify = false;
    Stop();
    if (m_pDisplay) {
        m_pDisplay->Destroy();
        delete m_pDisplay;
        m_pDisplay = nullptr;
    }
    if (m_hVideoEvent) CloseHandle(m_hVideoEvent);
    m_hVideoEvent = nullptr;
    m_videoPool.Clear();
    m_audioPool.Clear();
}
