/*
 * Runs one output test by passing pool items round a circle of three threads. Produce takes a free
 * item, fills picture, sound and the optional clock text, and queues it; Send hands one item to
 * the client library when the card asks; Preview draws it if the window is visible and returns it
 * to the free list. Build starts the producer alone and opens the card's send only when enough
 * frames are queued, so the first requests find data. Each thread waits on its own event with a
 * timeout, and CleanUp ends the threads before it stops the send and the source they use.
 */
#include "play/send_session.h"

#include <cstring>
#include <ctime>
#include <cwchar>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "play/play_messages.h"
#include "play/send_timecode.h"

namespace {

enum {
    PREFILL_STEP_MS = 20,
    PREFILL_LIMIT_MS = 10000,
    PREFILL_FRAMES = 8,
    // Must not exceed SEND_POOL_ITEMS (60): nothing leaves the queue during the pre-fill, so a
    // larger number could never be reached.
    PREFILL_FRAMES_LARGE = 50,  // above 1080 lines
    PICTURE_REDRAW_FRAMES = 60,
    THREAD_WAIT_MS = 100,
    DATE_TIME_CHARS = 40,
};

const AUDIO_FORMAT kSendAudio = {2, 48000, 6, 0, 3};

// Converts before dividing: 30000/1001 gives 29.97, where integers would give 29.
double Rate(const FRAME_LAYOUT& layout) { return double(layout.rate_num) / double(layout.rate_den); }

}  // namespace

// The events are auto-reset, so one set releases one wait. Events, pool and timecode generator
// live as long as the session and serve its runs in turn; PreparePool fits the items to the layout
// at each start.
CSendSession::CSendSession()
    : m_nPhase(PHASE_STOPPED),
      m_pSource(nullptr),
      m_pPreview(nullptr),
      m_hNotify(nullptr),
      m_layout{},
      m_nFourcc(FOURCC_UYVY),
      m_timecodePlace{},
      m_bOverlay(0),
      m_pTimecode(TimeCodeGenerator_CreateInstance()),
      m_hProducerEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hSenderEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hPreviewEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hSend(nullptr) {
    m_pool.Init(SEND_POOL_ITEMS);
}

CSendSession::~CSendSession() {
    CleanUp();
    if (m_pTimecode) m_pTimecode->Release();
    m_pool.Clear();
    // The need-data callback may set the sender event until the send has stopped.
    for (HANDLE e : {m_hProducerEvent, m_hSenderEvent, m_hPreviewEvent})
        if (e) CloseHandle(e);
}

// *card_result is written only when Build reaches the card; an earlier refusal leaves it as the
// caller set it.
SEND_START CSendSession::Start(const SEND_SETUP& setup, int32_t* card_result) {
    m_nPhase = PHASE_STARTING;
    const SEND_START result = Build(setup, card_result);
    if (result == SEND_STARTED)
        m_nPhase = PHASE_RUNNING;
    else
        CleanUp();
    return result;
}

void CSendSession::Stop() {
    if (m_nPhase == PHASE_RUNNING) CleanUp();
}

// Sets the fields the producer reads before starting it, and m_hSend before the sender that uses
// it. A failed step returns at once and leaves the undoing to Start, which calls CleanUp.
SEND_START CSendSession::Build(const SEND_SETUP& setup, int32_t* card_result) {
    FillFrameLayout(&m_layout, setup.standard, setup.bits);
    m_nFourcc = setup.bits == 10 ? FOURCC_V210 : FOURCC_UYVY;
    m_pPreview = setup.preview;
    m_hNotify = setup.notify;
    const int W = m_layout.width, H = m_layout.height;
    m_timecodePlace = PlaceTimecode(W, H, m_nFourcc);
    if (m_pTimecode) m_pTimecode->Init(m_timecodePlace.glyph_width, m_timecodePlace.glyph_height, m_nFourcc);

    setup.source->SetFormat(W, H, m_nFourcc, m_layout.rate_num, m_layout.rate_den);
    const int32_t started = setup.source->Start();
    // m_pSource is still null here, so CleanUp does not stop a source that never started.
    if (started != SOURCE_STARTED) return started == SOURCE_START_FAILED ? SEND_SOURCE_FAILED : SEND_SOURCE_REFUSED;
    m_pSource = setup.source;
    if (!PreparePool()) return SEND_POOL_FAILED;

    m_bOverlay = setup.overlay;
    // An auto-reset event stays set until a wait takes it; a signal left from the run before would
    // wake a new thread early.
    for (HANDLE e : {m_hProducerEvent, m_hSenderEvent, m_hPreviewEvent}) ResetEvent(e);
    if (!StartThread(&m_producerThread, &CSendSession::ProducerThread, 0)) return SEND_THREADS_FAILED;
    if (!WaitForPrefill()) return SEND_PREFILL_FAILED;

    ZRAPI_SEND_PARAM param;
    std::memset(&param, 0, sizeof param);
    // A request may come before the sender thread exists; its event then stays set until Send
    // waits on it.
    param.need_data_cb = &CSendSession::NeedDataCB;
    param.ctx = this;
    param.video_standard = uint32_t(setup.standard);
    param.fourcc = m_nFourcc;
    param.video_sample_bits = uint32_t(setup.bits);
    ZRAPI_HANDLE send = nullptr;
    *card_result = ZRCrossApi_BeginSend(&send, &param, ZRCROSSAPI_SEND_PARAM_SIZE, setup.card, setup.port);
    if (*card_result != 0) return SEND_CARD_REFUSED;
    m_hSend = send;
    if (!StartThread(&m_senderThread, &CSendSession::SenderThread, THREAD_PRIORITY_HIGHEST) ||
        !StartThread(&m_previewThread, &CSendSession::PreviewThread, 0))
        return SEND_THREADS_FAILED;
    return SEND_STARTED;
}

bool CSendSession::StartThread(TThread_t* thread, LPTHREAD_START_ROUTINE routine, int priority) {
    return thread->Start(routine, this, priority) != TThread_t::STATE_NONE;
}

void CSendSession::CleanUp() {
    // The sender first, so that no frame goes out of a pool the producer no longer fills; the
    // source only once the producer, which reads it, has ended.
    m_senderThread.Stop(m_hSenderEvent, INFINITE);
    m_producerThread.Stop(m_hProducerEvent, INFINITE);
    m_previewThread.Stop(m_hPreviewEvent, INFINITE);
    if (m_hSend) ZRCrossApi_StopSend(m_hSend);
    m_hSend = nullptr;
    // These items are in neither list of the pool; handing them back lets PreparePool find all
    // SEND_POOL_ITEMS free at the next start.
    ReturnPreviewFrames();
    if (m_pSource) m_pSource->Stop();
    m_pSource = nullptr;
    m_nPhase = PHASE_STOPPED;
}

bool CSendSession::PreparePool() {
    m_pool.Reset();
    const int audio_samples = m_layout.audio_samples;
    const uint32_t block = uint32_t(m_layout.block_bytes);
    CAVDataPool::List* free = m_pool.LockFree();
    bool ok = int(free->size()) == SEND_POOL_ITEMS && block >= uint32_t(m_layout.frame_bytes) && block > 0;
    // The free lock is held until UnlockFree, so a failure only clears ok; a return from inside
    // the loop would keep the lock.
    for (AV_DATA* item : *free) {
        if (item == nullptr || !item->Prepare(block, kSendAudio, audio_samples)) ok = false;
    }
    m_pool.UnlockFree();
    return ok;
}

bool CSendSession::WaitForPrefill() {
    const int needed = m_layout.height > 1080 ? PREFILL_FRAMES_LARGE : PREFILL_FRAMES;
    // The count is tested before the limit, so a frame queued during the last sleep still counts.
    // Time is the sum of the sleeps asked for, at most 500 of 20 ms.
    for (int waited = 0; m_pool.GetDataCount() < needed; waited += PREFILL_STEP_MS) {
        if (waited >= PREFILL_LIMIT_MS) return false;
        Sleep(PREFILL_STEP_MS);
    }
    return true;
}

void CSendSession::ReturnPreviewFrames() {
    ATLock_t hold(&m_previewLock);
    m_pool.LockFree();
    for (AV_DATA* item : m_previewList) m_pool.PutFree(item);
    m_pool.UnlockFree();
    m_previewList.clear();
}

void ZRAPI_CALL CSendSession::NeedDataCB(uint32_t* event, void* ctx) {
    if (event && *event == ZRAPI_SEND_EVENT_NEED_DATA && ctx)
        SetEvent(static_cast<CSendSession*>(ctx)->m_hSenderEvent);
}

DWORD WINAPI CSendSession::ProducerThread(void* param) {
    static_cast<CSendSession*>(param)->Produce();
    return 0;
}

DWORD WINAPI CSendSession::SenderThread(void* param) {
    static_cast<CSendSession*>(param)->Send();
    return 0;
}

DWORD WINAPI CSendSession::PreviewThread(void* param) {
    static_cast<CSendSession*>(param)->Preview();
    return 0;
}

void CSendSession::Produce() {
    const double rate = Rate(m_layout);
    const time_t start = time(nullptr);
    wchar_t text[DATE_TIME_CHARS];
    uint64_t n = 0;
    while (m_producerThread.NextPass()) {
        AV_DATA* item = m_pool.GetFree(0);
        if (item == nullptr) {
            WaitForSingleObject(m_hProducerEvent, THREAD_WAIT_MS);
            continue;
        }
        ++n;
        // n counts filled frames from 1, so the clock moves with the frames and not with real
        // time. At 25 fps n = 30 gives second 1 and frame 30 - 25 = 5.
        const int64_t seconds = int64_t(double(n) * (1.0 / rate));
        const int frame = int(double(n) - double(seconds) * rate);
        const time_t t = start + time_t(seconds);
        struct tm local = {};
        localtime_s(&local, &t);
        swprintf(text, DATE_TIME_CHARS, L"%04d-%02d-%02d %02d:%02d:%02d:%02d", local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, frame);
        uint8_t* picture = reinterpret_cast<uint8_t*>(item->buffer->m_pData);
        // The result is not used: the frame is queued in any case, so the pre-fill completes.
        m_pSource->FillFrame(m_pSource->GetCount() >= PICTURE_REDRAW_FRAMES ? nullptr : picture, item->sample, n);
        item->buffer->m_nLength = uint32_t(m_layout.frame_bytes);
        const TIMECODE_PLACE& tc = m_timecodePlace;
        // The flag is read for each frame, so SetOverlay works during a run, but frames already
        // queued go out as they were drawn.
        if (m_bOverlay && m_pTimecode && tc.cells > 0) {
            uint8_t* planes[4] = {picture, nullptr, nullptr, nullptr};
            int strides[4] = {m_layout.line_bytes, 0, 0, 0};
            m_pTimecode->Draw(planes, strides, m_nFourcc, m_layout.width, m_layout.height, tc.x, tc.y,
                              text + (TIMECODE_TEXT_CELLS - tc.cells));
        }
        m_pool.PutData(item);
    }
}

void CSendSession::Send() {
    const double rate = Rate(m_layout);
    const uint32_t audio_capacity = uint32_t(m_layout.audio_samples) * 2;
    SetEvent(m_hSenderEvent);  // the first block goes out without waiting for a request
    while (m_senderThread.NextPass()) {
        if (WaitForSingleObject(m_hSenderEvent, THREAD_WAIT_MS) != WAIT_OBJECT_0) continue;
        if (m_senderThread.Quitting()) break;
        // An empty queue skips the request.
        AV_DATA* item = m_pool.GetData();
        if (item == nullptr) continue;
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
        // A refused frame goes back to the front, which keeps the frame order, and is neither
        // previewed nor reported to the window.
        if (ZRCrossApi_SetData(&data, ZRAPI_SEND_DATA_SIZE, m_hSend) != 0) {
            // Sent again at the next request.
            m_pool.LockData()->push_front(item);
            m_pool.UnlockData();
            continue;
        }
        // The frame number is the producer's n, which the source gave the audio's start.
        const LPARAM timecode = SEND_TIMECODE::OfFrame(uint64_t(item->sample->pts_start), rate).Pack();
        {
            // The timecode is taken before this step: once the item is in the list, the preview
            // thread may free it and the producer refill it.
            ATLock_t hold(&m_previewLock);
            m_previewList.push_back(item);
        }
        SetEvent(m_hProducerEvent);
        SetEvent(m_hPreviewEvent);
        PostMessageW(m_hNotify, WM_TIMECODE_UPDATE, 0, timecode);
    }
}

void CSendSession::Preview() {
    MediaSample video;
    YTMedia_Video_InitSampleData(&video, m_nFourcc, 0, m_layout.width, m_layout.line_bytes, m_layout.height, nullptr);
    if (m_pPreview) m_pPreview->ResetMeters();
    while (m_previewThread.NextPass()) {
        if (WaitForSingleObject(m_hPreviewEvent, THREAD_WAIT_MS) != WAIT_OBJECT_0) continue;
        if (m_previewThread.Quitting()) break;
        AV_DATA* item = nullptr;
        {
            ATLock_t hold(&m_previewLock);
            if (!m_previewList.empty()) {
                item = m_previewList.front();
                m_previewList.pop_front();
            }
        }
        // One wake-up empties the whole list, so a signal set meanwhile for a frame already
        // returned finds nothing here.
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
