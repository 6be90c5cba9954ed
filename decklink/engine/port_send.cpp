#include "decklink/engine/port_send.h"

#include <initializer_list>
#include <new>

#include "cardapi/fourcc.h"
#include "decklink/device/device_port.h"
#include "decklink/device/display_modes.h"
#include "decklink/module/dlk_log.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/engine/engine_times.h"
#include "common/cardtexts.h"
#include "decklink/engine/frame_ancillary.h"
#include "decklink/engine/frame_copy.h"
#include "decklink/device/output_mode.h"
#include "decklink/engine/pixel_formats.h"
#include "decklink/engine/video_frame.h"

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
      m_nState(0),
      m_nMode(0),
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
      m_videoClock(),
      m_audioClock(),
      m_syncData(),
      m_pSyncPicture(),
      m_nSyncFront(0),
      m_pictureBudget(kVideoPoolPictureBytes),
      m_pVideoCallback(nullptr),
      m_pAudioCallback(nullptr),
      m_pPreviewCallback(nullptr),
      m_pAllocator(nullptr) {
    m_pPort->AddOutput(this);
    for (CRITICAL_SECTION* cs : {&m_cs, &m_csSync, &m_csSent, &m_csCompleted, &m_csCallbacks, &m_csFramePool})
        InitializeCriticalSection(cs);
    m_pPicturo = Picturo2_CreateInstance();
    FillFrameLayout(&m_layout, DisplayModeStandard(bmdModeHD1080p25), 8);
    for (HANDLE* event : {&m_hSendRequest, &m_hFrameCompleted, &m_hFrameSent, &m_hAudioSent})
        *event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_videoPool.Init(kVideoPoolItems);
    m_audioQueue.Init(kAudioQueueSampleFrames, int(kAudioQueueSampleFrames / kAudioQueueSmallestBuffer));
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
    StopPreroll();
    StopOutput();
    // After the removal no released frame reaches this engine any more.
    m_pPort->RemoveOutput(this);
    EnterCriticalSection(&m_csCallbacks);
    IUnknown* held[] = {m_pVideoCallback, m_pAudioCallback, m_pPreviewCallback, m_pAllocator};
    m_pVideoCallback = nullptr;
    m_pAudioCallback = nullptr;
    m_pPreviewCallback = nullptr;
    m_pAllocator = nullptr;
    LeaveCriticalSection(&m_csCallbacks);
    for (IUnknown* object : held)
        if (object) object->Release();
}

CZRDevicePortSend::~CZRDevicePortSend() {
    EnterCriticalSection(&m_csFramePool);
    for (CZRMutableVideoFrame* frame : m_listFramePool) delete frame;
    m_listFramePool.clear();
    LeaveCriticalSection(&m_csFramePool);
    for (HANDLE event : {m_hSendRequest, m_hFrameCompleted, m_hFrameSent, m_hAudioSent})
        if (event) CloseHandle(event);
    if (m_pOutputMode) m_pOutputMode->Release();
    if (m_pPicturo) m_pPicturo->Release();
    // Items a stopped thread still held have come back by now: every thread has returned.
    ReturnSentItems();
    ReleaseCompletedFrames();
    m_videoPool.Clear();
    m_audioQueue.Clear();
    for (CRITICAL_SECTION* cs : {&m_cs, &m_csSync, &m_csSent, &m_csCompleted, &m_csCallbacks, &m_csFramePool})
        DeleteCriticalSection(cs);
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
    return HandOut<CZROutputModeIterator, IDeckLinkDisplayModeIterator>(reinterpret_cast<void**>(iterator), m_pPort);
}

template <class T>
HRESULT CZRDevicePortSend::SetHeld(T*& held, T* given) {
    if (given) given->AddRef();
    EnterCriticalSection(&m_csCallbacks);
    T* old = held;
    held = given;
    LeaveCriticalSection(&m_csCallbacks);
    if (old) old->Release();
    return S_OK;
}

template <class T>
T* CZRDevicePortSend::TakeHeld(T* const& held) {
    EnterCriticalSection(&m_csCallbacks);
    T* object = held;
    if (object) object->AddRef();
    LeaveCriticalSection(&m_csCallbacks);
    return object;
}

template IDeckLinkVideoOutputCallback* CZRDevicePortSend::TakeHeld(IDeckLinkVideoOutputCallback* const&);
template IDeckLinkAudioOutputCallback* CZRDevicePortSend::TakeHeld(IDeckLinkAudioOutputCallback* const&);
template IDeckLinkScreenPreviewCallback* CZRDevicePortSend::TakeHeld(IDeckLinkScreenPreviewCallback* const&);

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) {
    return SetHeld(m_pAllocator, allocator);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback* callback) {
    return SetHeld(m_pPreviewCallback, callback);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetScheduledFrameCompletionCallback(
    IDeckLinkVideoOutputCallback* callback) {
    return SetHeld(m_pVideoCallback, callback);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetAudioCallback(IDeckLinkAudioOutputCallback* callback) {
    return SetHeld(m_pAudioCallback, callback);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags) {
    DlkLogA(DLK_LOG_API, "<<<< EnableVideoOutput \n");
    if (!m_pPort->OpenCard()) return E_FAIL;
    HRESULT hr = E_FAIL;
    EnterCriticalSection(&m_cs);
    uint32_t standard = DisplayModeToSendStandard(mode, m_pPort->CardInfo());
    bool can_enable = m_nState != 2 && m_nState != 3 && standard;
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
            ResetTracker(&m_videoClock);
            hr = S_OK;
        }
    }
    int32_t held_standard = m_pOutputMode ? int32_t(m_pOutputMode->GetVideoStandard()) : -1;
    LeaveCriticalSection(&m_cs);
    if (held_standard < 0)
        DlkLogA(DLK_LOG_API, "EnableVideoOutput failed >>>> \n");
    else
        DlkLogW(DLK_LOG_API, L"EnableVideoOutput %ls done >>>> \n", GetVideoStandardName(held_standard));
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisableVideoOutput() {
    DlkLogA(DLK_LOG_API, " <<<< DisableVideoOutput \n");
    EnterCriticalSection(&m_cs);
    if (m_pOutputMode) m_pOutputMode->Release();
    m_pOutputMode = nullptr;
    bool stop = !m_bAudioEnabled;
    LeaveCriticalSection(&m_cs);
    if (stop) StopOutput();
    ReturnQueuedItems();
    ResetTracker(&m_videoClock);
    DlkLogA(DLK_LOG_API, "DisableVideoOutput >>>>\n");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue display_time,
                                                                BMDTimeValue duration, BMDTimeScale scale) {
    if (!m_pOutputMode) return E_ACCESSDENIED;
    if (!frame) return E_INVALIDARG;
    if (m_nState == 1) return E_FAIL;
    if (m_nState == 2) return S_OK;
    if (m_nMode == 1) return E_FAIL;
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
    bool timed = scale > 0;
    if (!m_videoClock.bStarted) {
        m_videoClock.bStarted = 1;
        m_videoClock.llFirstMs = timed ? HostTimeMs(display_time, scale) : 0;
        m_videoClock.llNextMs = m_videoClock.llFirstMs;
        m_videoClock.llAnchorMs = m_videoClock.llFirstMs;
        m_videoClock.llUntimed = 0;
    }
    CopyPicture(m_pPicturo, m_layout, m_nPixelFormat, src, own->Bytes(), IsFlipped(frame));
    frame->AddRef();
    item->pClientFrame = frame;
    if (timed) {
        own->m_llDisplayStartMs = HostTimeMs(display_time, scale);
        own->m_llDisplayEndMs = own->m_llDisplayStartMs + HostTimeMs(duration, scale);
        m_videoClock.llAnchorMs = own->m_llDisplayEndMs;
        m_videoClock.llUntimed = 0;
    } else {
        // From the running count, not a truncated duration summed frame after frame.
        int64_t per_second = int64_t(m_layout.rate_den) * 1000;
        int64_t n = m_videoClock.llUntimed++;
        own->m_llDisplayStartMs = m_videoClock.llAnchorMs + n * per_second / m_layout.rate_num;
        own->m_llDisplayEndMs = m_videoClock.llAnchorMs + (n + 1) * per_second / m_layout.rate_num;
    }
    int queued = m_videoPool.PutData(item);
    m_videoClock.llNextMs = own->m_llDisplayEndMs;
    DlkLogA(DLK_LOG_FRAME, "ScheduleVideoFrame %I64d %I64d %d \n", own->m_llDisplayStartMs, own->m_llDisplayEndMs,
            queued);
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
    EnterCriticalSection(&m_csSent);
    std::deque<DECKLINK_SCHEDULEVIDEO*> sent;
    sent.swap(m_listSent);
    LeaveCriticalSection(&m_csSent);
    for (DECKLINK_SCHEDULEVIDEO* item : sent) ReturnItem(item);
}

void CZRDevicePortSend::ReleaseCompletedFrames() {
    EnterCriticalSection(&m_csCompleted);
    std::deque<COMPLETED_FRAME> completed;
    completed.swap(m_listCompleted);
    LeaveCriticalSection(&m_csCompleted);
    for (const COMPLETED_FRAME& entry : completed) entry.pFrame->Release();
}

void CZRDevicePortSend::CompleteFrame(DECKLINK_SCHEDULEVIDEO* item, BMDOutputFrameCompletionResult result) {
    if (!item->pClientFrame) return;
    COMPLETED_FRAME entry = {item->pClientFrame, result};
    item->pClientFrame = nullptr;
    EnterCriticalSection(&m_csCompleted);
    m_listCompleted.push_back(entry);
    LeaveCriticalSection(&m_csCompleted);
    SetEvent(m_hFrameCompleted);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CreateVideoFrame(int width, int height, int row_bytes,
                                                              BMDPixelFormat format, BMDFrameFlags flags,
                                                              IDeckLinkMutableVideoFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (PictureBytes(width, height, row_bytes, format, 0) < 0 || ToPicturoFourCC(format) == FOURCC_NONE)
        return E_INVALIDARG;
    // A pooled frame of an allocator goes through that allocator again, so none of its frames
    // turns into a heap frame that no later call would take from the pool.
    CZRMutableVideoFrame* frame = GetPooledFrame(m_pAllocator);
    HRESULT hr;
    if (frame) {
        hr = m_pAllocator ? frame->AllocBuffer(width, height, row_bytes, format, flags, m_pAllocator)
                          : frame->ResizeBuffer(int64_t(row_bytes) * height, width, height, row_bytes, format);
        if (SUCCEEDED(hr)) {
            frame->SetFlags(flags);
        } else {
            delete frame;
        }
    } else {
        frame = new (std::nothrow) CZRMutableVideoFrame(m_pPort, this);
        if (!frame) return E_OUTOFMEMORY;
        hr = frame->AllocBuffer(width, height, row_bytes, format, flags, m_pAllocator);
        if (FAILED(hr)) delete frame;
    }
    if (FAILED(hr)) return hr;
    *out = frame;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CreateAncillaryData(BMDPixelFormat format,
                                                                 IDeckLinkVideoFrameAncillary** ancillary) {
    if (!ancillary) return E_INVALIDARG;
    EnterCriticalSection(&m_cs);
    BMDDisplayMode mode = m_pOutputMode ? m_pOutputMode->GetDisplayMode() : bmdModeHD1080p25;
    LeaveCriticalSection(&m_cs);
    *ancillary = new (std::nothrow) CZRVideoFrameAncillary(format, mode);
    return *ancillary ? S_OK : E_OUTOFMEMORY;
}

CZRMutableVideoFrame* CZRDevicePortSend::GetPooledFrame(IDeckLinkMemoryAllocator* allocator) {
    CZRMutableVideoFrame* frame = nullptr;
    EnterCriticalSection(&m_csFramePool);
    for (auto it = m_listFramePool.begin(); it != m_listFramePool.end(); ++it) {
        if ((*it)->Allocator() == allocator) {
            frame = *it;
            m_listFramePool.erase(it);
            frame->ResetReference();
            break;
        }
    }
    LeaveCriticalSection(&m_csFramePool);
    return frame;
}

void CZRDevicePortSend::ReturnPooledFrame(CZRMutableVideoFrame* frame) {
    EnterCriticalSection(&m_csFramePool);
    m_listFramePool.push_back(frame);
    LeaveCriticalSection(&m_csFramePool);
}
