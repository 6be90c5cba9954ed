#include "decklink/engine/port_send.h"

#include <initializer_list>
#include <new>

#include "cardapi/fourcc.h"
#include "common/cardtexts.h"
#include "decklink/device/device_port.h"
#include "decklink/device/display_modes.h"
#include "decklink/device/output_mode.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/engine/engine_times.h"
#include "decklink/engine/frame_ancillary.h"
#include "decklink/engine/frame_copy.h"
#include "decklink/engine/pixel_formats.h"
#include "decklink/engine/video_frame.h"
#include "decklink/module/dlk_log.h"

namespace {

// The four characters of a code in reading order, or as they lie in memory.
struct FOURCC_TEXT {
    char text[5];
};

FOURCC_TEXT ReadingOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0}};
    return out;
}

FOURCC_TEXT MemoryOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code), char(code >> 8), char(code >> 16), char(code >> 24), 0}};
    return out;
}

}  // namespace

DECKLINK_SCHEDULEVIDEO* DECKLINK_SCHEDULEVIDEO::NewItem() {
    DECKLINK_SCHEDULEVIDEO* item = new (std::nothrow) DECKLINK_SCHEDULEVIDEO;
    if (!item) return nullptr;
    item->pClientFrame = nullptr;
    item->pFrame = new (std::nothrow) CZRMutableVideoFrame;
    if (!item->pFrame) {
        delete item;
        return nullptr;
    }
    return item;
}

void DECKLINK_SCHEDULEVIDEO::DeleteItem(DECKLINK_SCHEDULEVIDEO* item) {
    if (!item) return;
    item->ReleaseClientFrame();
    item->pFrame->Release();
    delete item;
}

void DECKLINK_SCHEDULEVIDEO::ReleaseClientFrame() {
    if (pClientFrame) pClientFrame->Release();
    pClientFrame = nullptr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CKeeper_t::QueryInterface(REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CZRDevicePortSend::CKeeper_t::AddRef() { return m_pEngine->AddRefObject(); }

ULONG STDMETHODCALLTYPE CZRDevicePortSend::CKeeper_t::Release() { return m_pEngine->ReleaseObject(); }

CZRDevicePortSend::CZRDevicePortSend(CZRDeviceBasePort* port)
    : m_keeper(this),
      m_nHostRef(1),
      m_pPort(port),
      m_hSend(0),
      m_nState(STATE_IDLE),
      m_nMode(MODE_NONE),
      m_bSendBusy(false),
      m_pPicturo(nullptr),
      m_pOutputMode(nullptr),
      m_layout(),
      m_nPixelFormat(bmdFormat8BitYUV),
      m_bAudioEnabled(0),
      m_audioShape(),
      m_nPosition(0),
      m_dFrameMs(40.0),
      m_llStartMs(0),
      m_llBaseMs(0),
      m_llStreamMs(0),
      m_llSentMs(0),
      m_videoClock(25, 1, false),
      m_audioClock(48000, 1, true),
      m_syncData(),
      m_pictureBudget(kVideoPoolPictureBytes),
      m_hSendRequest(nullptr),
      m_hAudioSent(nullptr) {
    m_pPort->AddOutput(this);
    FillFrameLayout(&m_layout, DisplayModeStandard(bmdModeHD1080p25), 8);
}

HRESULT CZRDevicePortSend::Init() {
    for (HANDLE* event : {&m_hSendRequest, &m_hAudioSent})
        if (!*event) *event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_pPicturo) m_pPicturo = Picturo2_CreateInstance();
    bool made = m_lock.Init() && m_syncPictures.Init() && m_sent.Init() && m_completions.Init() && m_held.Init() &&
                m_framePool.Init() && m_hSendRequest && m_hAudioSent && m_pPicturo &&
                m_videoPool.Init(kVideoPoolItems) == kVideoPoolItems &&
                m_audioQueue.Init(kAudioQueueSampleFrames, int(kAudioQueueSampleFrames / kAudioQueueSmallestBuffer));
    m_bReady = made;
    if (!made) DlkLogA(DLK_LOG_ERROR, "CZRDevicePortSend: the output could not be set up \n");
    return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CZRDevicePortSend::HandOut(void** ppv, CZRDeviceBasePort* port) {
    *ppv = nullptr;
    CZRDevicePortSend* engine = new (std::nothrow) CZRDevicePortSend(port);
    if (!engine) return E_OUTOFMEMORY;
    if (FAILED(engine->Init())) {
        engine->Release();
        return E_OUTOFMEMORY;
    }
    *ppv = static_cast<IDeckLinkOutput*>(engine);
    return S_OK;
}

ULONG STDMETHODCALLTYPE CZRDevicePortSend::AddRef() { return ULONG(InterlockedIncrement(&m_nHostRef)); }

ULONG STDMETHODCALLTYPE CZRDevicePortSend::Release() {
    LONG count = InterlockedDecrement(&m_nHostRef);
    if (count == 0) {
        Shutdown();
        ReleaseObject();  // freed now, or when the last of its threads has returned
    }
    return ULONG(count);
}

void CZRDevicePortSend::Shutdown() {
    if (m_bReady) {
        StopPreroll();
        StopOutput();
    }
    // After the removal no released frame reaches this engine any more.
    m_pPort->RemoveOutput(this);
    if (m_bReady) m_held.ReleaseAll();
}

CZRDevicePortSend::~CZRDevicePortSend() {
    for (HANDLE event : {m_hSendRequest, m_hAudioSent})
        if (event) CloseHandle(event);
    if (m_pOutputMode) m_pOutputMode->Release();
    if (m_pPicturo) m_pPicturo->Release();
    // Items a stopped thread still held have come back by now: every thread has returned.
    if (m_bReady) ReturnSentItems();
    m_videoPool.Clear();
    m_audioQueue.Clear();
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::QueryInterface(REFIID riid, void** ppv) {
    if (ppv && (IsEqualIID(riid, IID_IDeckLink) || IsEqualIID(riid, IID_IDeckLinkProfileAttributes) ||
                IsEqualIID(riid, IID_IDeckLinkAttributes_v10_11)))
        return m_pPort->QueryInterface(riid, ppv);
    static const IID* const kIds[] = {&IID_IDeckLinkOutput};
    return QueryFromIds(riid, ppv, static_cast<IDeckLinkOutput*>(this), kIds);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DoesSupportVideoMode(BMDVideoConnection connection,
                                                                  BMDDisplayMode requested_mode,
                                                                  BMDPixelFormat requested_format,
                                                                  BMDVideoOutputConversionMode conversion,
                                                                  BMDSupportedVideoModeFlags, BMDDisplayMode* actual_mode,
                                                                  BOOL* supported) {
    if (connection != bmdVideoConnectionUnspecified && connection != bmdVideoConnectionSDI) return E_INVALIDARG;
    BMDDisplayMode actual = bmdModeHD1080p25;
    if (requested_mode == bmdModeNTSC) {
        actual = bmdModeNTSC;
    } else if (requested_mode != bmdModeUnknown) {
        if (!DisplayModeToSendStandard(requested_mode, m_pPort->CardInfo())) {
            const char* name = DisplayModeName(requested_mode);
            DlkLogA(DLK_LOG_ERROR, "%s[%s] requestedMode isn't supported \n", ReadingOrder(requested_mode).text,
                    name ? name : "bmdModeUnknown");
            return E_INVALIDARG;
        }
        actual = requested_mode;
    }
    if (requested_format != bmdFormatUnspecified && requested_format != bmdFormat8BitYUV) {
        const char* name = PixelFormatName(requested_format);
        DlkLogA(DLK_LOG_ERROR, "%s, %s[%s] requestedPixelFormat isn't supported \n", ReadingOrder(requested_mode).text,
                MemoryOrder(requested_format).text, name ? name : "Unknown PixelFormat");
        return E_INVALIDARG;
    }
    if (conversion != BMDVideoOutputConversionMode(0) && conversion != bmdNoVideoOutputConversion)
        return E_INVALIDARG;
    if (actual_mode) *actual_mode = actual;
    if (supported) *supported = TRUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetDisplayMode(BMDDisplayMode mode, IDeckLinkDisplayMode** result) {
    if (!result) return E_POINTER;
    CZROutputMode* found = CreateOutputModeByDisplayMode(mode);
    *result = found;
    return found ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
    if (!iterator) return E_POINTER;
    return ::HandOut<CZROutputModeIterator, IDeckLinkDisplayModeIterator>(reinterpret_cast<void**>(iterator), m_pPort);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) {
    m_held.Set(allocator);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback* callback) {
    m_held.Set(callback);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetScheduledFrameCompletionCallback(
    IDeckLinkVideoOutputCallback* callback) {
    m_held.Set(callback);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetAudioCallback(IDeckLinkAudioOutputCallback* callback) {
    m_held.Set(callback);
    return S_OK;
}

bool CZRDevicePortSend::EnterMode(ENGINE_CALL call) {
    ENGINE_MODE after = m_nMode;
    if (!ModeAfterCall(call, m_nMode, &after)) return false;
    m_nMode = after;
    return true;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags) {
    DlkLogA(DLK_LOG_API, "<<<< EnableVideoOutput \n");
    if (!m_pPort->OpenCard()) return E_FAIL;
    HRESULT hr = E_FAIL;
    m_lock.Enter();
    uint32_t standard = DisplayModeToSendStandard(mode, m_pPort->CardInfo());
    bool can_enable = m_nState != STATE_STOPPING && m_nState != STATE_RUNNING && standard;
    if (can_enable && m_pOutputMode && m_pOutputMode->GetDisplayMode() == mode) {
        // The mode already enabled: the queued frames and their times stay.
        hr = S_OK;
    } else if (can_enable) {
        // No frame of the old geometry stays queued for the new one.
        ReturnQueuedItems();
        if (m_pOutputMode) m_pOutputMode->Release();
        m_pOutputMode = CreateOutputModeByDisplayMode(mode);
        if (m_pOutputMode) {
            FillFrameLayout(&m_layout, int(m_pOutputMode->GetVideoStandard()), 8);
            m_nPixelFormat = bmdFormat8BitYUV;
            m_videoClock.SetUnitRate(m_layout.rate_num, m_layout.rate_den);
            m_videoClock.Reset();
            hr = S_OK;
        }
    }
    int32_t held_standard = m_pOutputMode ? int32_t(m_pOutputMode->GetVideoStandard()) : -1;
    m_lock.Leave();
    if (held_standard < 0)
        DlkLogA(DLK_LOG_API, "EnableVideoOutput failed >>>> \n");
    else
        DlkLogW(DLK_LOG_API, L"EnableVideoOutput %ls done >>>> \n", GetVideoStandardName(held_standard));
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisableVideoOutput() {
    DlkLogA(DLK_LOG_API, " <<<< DisableVideoOutput \n");
    m_lock.Enter();
    if (m_pOutputMode) m_pOutputMode->Release();
    m_pOutputMode = nullptr;
    bool stop = !m_bAudioEnabled;
    m_lock.Leave();
    if (stop) StopOutput();
    ReturnQueuedItems();
    m_videoClock.Reset();
    DlkLogA(DLK_LOG_API, "DisableVideoOutput >>>>\n");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue display_time,
                                                                BMDTimeValue duration, BMDTimeScale scale) {
    if (!m_pOutputMode) return E_ACCESSDENIED;
    if (!frame) return E_INVALIDARG;
    if (m_nState == STATE_FAILED) return E_FAIL;
    if (m_nState == STATE_STOPPING) return S_OK;
    ENGINE_MODE after;
    if (!ModeAfterCall(CALL_SCHEDULE, m_nMode, &after)) return E_FAIL;
    PICTURE_SOURCE src;
    if (FAILED(ReadHostPicture(frame, &src))) return E_INVALIDARG;
    // The item given back last: a host that keeps a few frames queued cycles a few items, and
    // the rest of the pool never takes a picture's memory.
    DECKLINK_SCHEDULEVIDEO* item = m_videoPool.GetNewestFree();
    if (!item) {
        DlkLogA(DLK_LOG_ERROR, "ScheduleVideoFrame: video pool fulled \n");
        return E_OUTOFMEMORY;
    }
    if (FAILED(SizeItemFrame(item))) {
        m_videoPool.PutFree(item);
        DlkLogA(DLK_LOG_ERROR, "ScheduleVideoFrame: no memory for the picture \n");
        return E_OUTOFMEMORY;
    }
    CZRMutableVideoFrame* own = item->pFrame;
    const bool timed = scale > 0;
    m_videoClock.Start(timed ? HostTimeMs(display_time, scale) : 0);
    CopyPicture(m_pPicturo, m_layout, m_nPixelFormat, src, own->Bytes(), IsFlipped(frame));
    frame->AddRef();
    item->pClientFrame = frame;
    const int64_t start = timed ? HostTimeMs(display_time, scale) : 0;
    // A frame without a time of its own lasts a frame of the layout's rate.
    CTimeTracker_t::PLACEMENT placement = timed ? m_videoClock.PlanSpan(start, start + HostTimeMs(duration, scale))
                                                : m_videoClock.PlanUnits(false, 0, 1);
    m_videoClock.Commit(placement);
    const ITEM_SPAN span = placement.span;
    own->m_llDisplayStartMs = span.start_ms;
    own->m_llDisplayEndMs = span.end_ms;
    int queued = m_videoPool.PutData(item);
    DlkLogA(DLK_LOG_FRAME, "ScheduleVideoFrame %I64d %I64d %d \n", span.start_ms, span.end_ms, queued);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetBufferedVideoFrameCount(unsigned int* count) {
    if (!m_pOutputMode) return E_FAIL;
    if (count) *count = unsigned(m_videoPool.GetDataCount());
    return S_OK;
}

HRESULT CZRDevicePortSend::SizeItemFrame(DECKLINK_SCHEDULEVIDEO* item) {
    CZRMutableVideoFrame* own = item->pFrame;
    const int64_t block = m_layout.block_bytes;
    const int64_t before = own->Capacity();
    const int64_t grow = before >= block ? 0 : block - before;
    if (!m_pictureBudget.Take(grow)) return E_OUTOFMEMORY;
    HRESULT hr = own->ResizeBuffer(block, m_layout.width, m_layout.height, m_layout.line_bytes, m_nPixelFormat);
    // What the frame holds now, whether the heap gave the buffer or not.
    m_pictureBudget.Give(before + grow - own->Capacity());
    return hr;
}

void CZRDevicePortSend::ReturnItem(DECKLINK_SCHEDULEVIDEO* item) {
    item->ReleaseClientFrame();
    m_videoPool.PutFree(item);
}

void CZRDevicePortSend::ReturnQueuedItems() {
    while (DECKLINK_SCHEDULEVIDEO* item = m_videoPool.GetData()) ReturnItem(item);
}

void CZRDevicePortSend::ReturnSentItems() {
    for (DECKLINK_SCHEDULEVIDEO* item : m_sent.TakeAll()) ReturnItem(item);
}

void CZRDevicePortSend::CompleteFrame(DECKLINK_SCHEDULEVIDEO* item, BMDOutputFrameCompletionResult result) {
    if (!item->pClientFrame) return;
    // The item's reference goes with the frame.
    m_completions.Push(item->pClientFrame, result);
    item->pClientFrame = nullptr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CreateVideoFrame(int width, int height, int row_bytes,
                                                              BMDPixelFormat format, BMDFrameFlags flags,
                                                              IDeckLinkMutableVideoFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (PictureBytes(width, height, row_bytes, format, 0) < 0 || ToPicturoFourCC(format) == FOURCC_NONE)
        return E_INVALIDARG;
    IDeckLinkMemoryAllocator* allocator = m_held.Take<IDeckLinkMemoryAllocator>();
    // A pooled frame of an allocator goes through that allocator again, so none of its frames
    // turns into a heap frame that no later call would take from the pool.
    CZRMutableVideoFrame* frame = GetPooledFrame(allocator);
    HRESULT hr;
    if (frame) {
        hr = allocator ? frame->AllocBuffer(width, height, row_bytes, format, flags, allocator)
                       : frame->ResizeBuffer(int64_t(row_bytes) * height, width, height, row_bytes, format);
        if (SUCCEEDED(hr)) {
            frame->SetFlags(flags);
        } else {
            delete frame;
        }
    } else {
        frame = new (std::nothrow) CZRMutableVideoFrame(m_pPort, this);
        hr = frame ? frame->AllocBuffer(width, height, row_bytes, format, flags, allocator) : E_OUTOFMEMORY;
        if (FAILED(hr)) delete frame;
    }
    if (allocator) allocator->Release();
    if (FAILED(hr)) return hr;
    *out = frame;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CreateAncillaryData(BMDPixelFormat format,
                                                                 IDeckLinkVideoFrameAncillary** ancillary) {
    if (!ancillary) return E_INVALIDARG;
    m_lock.Enter();
    BMDDisplayMode mode = m_pOutputMode ? m_pOutputMode->GetDisplayMode() : bmdModeHD1080p25;
    m_lock.Leave();
    *ancillary = new (std::nothrow) CZRVideoFrameAncillary(format, mode);
    return *ancillary ? S_OK : E_OUTOFMEMORY;
}

CZRMutableVideoFrame* CZRDevicePortSend::GetPooledFrame(IDeckLinkMemoryAllocator* allocator) {
    return m_framePool.Take(allocator);
}

void CZRDevicePortSend::ReturnPooledFrame(CZRMutableVideoFrame* frame) { m_framePool.Put(frame); }
