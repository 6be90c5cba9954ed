// The output engine's identity and lifetime, its video side and its frames.
#include "decklink/engine/port_send.h"

#include <new>

#include "cardapi/fourcc.h"
#include "common/cardtexts.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/engine/engine_times.h"
#include "decklink/engine/frame_ancillary.h"
#include "decklink/engine/frame_copy.h"
#include "decklink/engine/frame_pool.h"
#include "decklink/engine/pixel_formats.h"
#include "decklink/engine/video_frame.h"
#include "decklink/modes/display_mode_table.h"
#include "decklink/module/dlk_log.h"

namespace {

// The four characters of a code in reading order, or as they lie in memory.
struct FOURCC_TEXT {
    // Four characters and the closing zero that %s needs.
    char text[5];
};

// Takes the high byte first, so 0x48703235 reads "Hp25". The text is returned by value and lives
// to the end of the log call that uses it.
FOURCC_TEXT ReadingOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0}};
    return out;
}

// Takes the low byte first, the reverse of ReadingOrder: 0x32767579 reads "yuv2".
FOURCC_TEXT MemoryOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code), char(code >> 8), char(code >> 16), char(code >> 24), 0}};
    return out;
}

// How long the host's last release waits for a preview under way.
const DWORD kPreviewStopMs = 500;

}  // namespace

// The keeper exists only to be counted; it hands out no interface, and clears the pointer as COM
// asks of a refusal.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CKeeper_t::QueryInterface(REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
}

// Counts on the object, not on the host's references: a part that holds the keeper keeps the
// memory alive, yet does not put off the shutdown at the host's last release.
ULONG STDMETHODCALLTYPE CZRDevicePortSend::CKeeper_t::AddRef() { return m_pEngine->AddRefObject(); }

ULONG STDMETHODCALLTYPE CZRDevicePortSend::CKeeper_t::Release() { return m_pEngine->ReleaseObject(); }

// The host count starts at one, the reference that HandOut passes on. What can fail is left to
// Init, which can report it.
CZRDevicePortSend::CZRDevicePortSend(IOutputPort* port)
    : m_keeper(this),
      m_nHostRef(1),
      m_pPort(port),
      m_preview(m_held, m_core.Pictures(), &m_keeper),
      m_pump(m_core, m_held, m_preview, &m_keeper),
      m_scheduled(m_core, m_pump, &m_keeper),
      m_sync(m_core.Audio(), &m_keeper) {}

// Makes only what is still missing. After a failure the parts already made stay in their members
// for the destructor.
HRESULT CZRDevicePortSend::Init() {
    if (!m_hRequest) m_hRequest = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_pPicturo) m_pPicturo = Picturo2_CreateInstance();
    if (!m_pFramePool) m_pFramePool = CFramePool_t::Create();
    // The chain runs left to right and stops at the first failure, so the pump's wake event is
    // asked for only after m_pump.Init has succeeded.
    bool made = m_control.Init() && m_held.Init() && m_preview.Init() && m_pump.Init() && m_sync.Init() &&
                m_hRequest && m_pPicturo && m_pFramePool &&
                m_core.Init(kVideoPoolItems, kAudioQueueSampleFrames,
                            int(kAudioQueueSampleFrames / kAudioQueueSmallestBuffer), m_pump.WakeEvent());
    // Shutdown enters the control lock and stops the threads only when this is set, so an engine
    // whose setup failed can still be released.
    m_bReady = made;
    if (made) SetDefaultLayout();
    if (!made) DlkLogA(DLK_LOG_ERROR, "CZRDevicePortSend: the output could not be set up \n");
    return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CZRDevicePortSend::HandOut(void** ppv, IOutputPort* port) {
    *ppv = nullptr;
    CZRDevicePortSend* engine = new (std::nothrow) CZRDevicePortSend(port);
    if (!engine) return E_OUTOFMEMORY;
    if (FAILED(engine->Init())) {
        // Takes the count from one to zero, which runs the usual teardown; Shutdown skips the
        // parts that need a finished setup.
        engine->Release();
        return E_OUTOFMEMORY;
    }
    *ppv = static_cast<IDeckLinkOutput*>(engine);
    return S_OK;
}

ULONG STDMETHODCALLTYPE CZRDevicePortSend::AddRef() { return ULONG(InterlockedIncrement(&m_nHostRef)); }

ULONG STDMETHODCALLTYPE CZRDevicePortSend::Release() {
    // The result is kept in a local because the object may be gone after ReleaseObject, when
    // m_nHostRef can no longer be read.
    LONG count = InterlockedDecrement(&m_nHostRef);
    if (count == 0) {
        Shutdown();
        ReleaseObject();  // freed now, or when the last of its threads has returned
    }
    return ULONG(count);
}

void CZRDevicePortSend::Shutdown() {
    if (m_bReady) {
        m_control.Enter();
        // Outputs off: a callback made from here on schedules nothing more.
        m_nDisplayMode.store(bmdModeUnknown);
        m_bAudioOn.store(false);
        m_pump.ResetPreroll();
        StopOutput();
        // The control lock is left before the waits below: a host callback under way may call a
        // method that needs it, and the two threads would otherwise wait for each other.
        m_control.Leave();
        // Nothing more is previewed; every callback that fell due is made before the host's
        // last release returns, and a preview under way has ended, unless it waits for the
        // thread that lets go.
        m_preview.Stop(kPreviewStopMs);
        m_pump.Stop();
    }
    // Outside the test of m_bReady, since a failed Init may have made the pool before another part
    // failed.
    if (m_pFramePool) m_pFramePool->Close();
    // The host may free its objects once its last release returns: none is held past it, and
    // a thread still under way calls none, but for the reference of the call it is in.
    m_held.ReleaseAll();
}

// Gives the core a valid 1080p25 layout before any mode is enabled. m_nDisplayMode is left alone,
// so this does not enable the output.
void CZRDevicePortSend::SetDefaultLayout() {
    FRAME_LAYOUT layout;
    FillFrameLayout(&layout, int(DisplayModeStandard(bmdModeHD1080p25)), 8);
    m_core.SetLayout(layout);
}

// Runs when the object count ends, which can be later than the host's last release. The null tests
// cover an Init that stopped halfway.
CZRDevicePortSend::~CZRDevicePortSend() {
    if (m_hRequest) CloseHandle(m_hRequest);
    if (m_pPicturo) m_pPicturo->Release();
    if (m_pFramePool) m_pFramePool->Release();
    delete m_pSink;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::QueryInterface(REFIID riid, void** ppv) {
    // The device's own interfaces are the port's to answer, so the host reaches the same device
    // from each of its outputs. A null ppv is not passed on to the port.
    if (ppv && (IsEqualIID(riid, IID_IDeckLink) || IsEqualIID(riid, IID_IDeckLinkProfileAttributes) ||
                IsEqualIID(riid, IID_IDeckLinkAttributes_v10_11)))
        return m_pPort->QueryPort(riid, ppv);
    static const IID* const kIds[] = {&IID_IDeckLinkOutput};
    return QueryFromIds(riid, ppv, static_cast<IDeckLinkOutput*>(this), kIds);
}

// Walks through connection, mode, pixel format and conversion, and leaves at the first one it
// refuses; the host's two results are written only when all four pass.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DoesSupportVideoMode(BMDVideoConnection connection,
                                                                  BMDDisplayMode requested_mode,
                                                                  BMDPixelFormat requested_format,
                                                                  BMDVideoOutputConversionMode conversion,
                                                                  BMDSupportedVideoModeFlags, BMDDisplayMode* actual_mode,
                                                                  BOOL* supported) {
    if (connection != bmdVideoConnectionUnspecified && connection != bmdVideoConnectionSDI) return E_INVALIDARG;
    // An unknown mode is answered with 1080p25, the same mode as the default layout.
    BMDDisplayMode actual = bmdModeHD1080p25;
    if (requested_mode == bmdModeNTSC) {
        actual = bmdModeNTSC;
    } else if (requested_mode != bmdModeUnknown) {
        if (!m_pPort->SendStandard(requested_mode)) {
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
    // On success the host owns the one reference of the new object.
    if (!result) return E_POINTER;
    *result = m_pPort->NewDisplayMode(mode);
    return *result ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
    if (!iterator) return E_POINTER;
    return m_pPort->NewDisplayModeIterator(iterator);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) {
    // Set is chosen by the interface type of the pointer, here as in the three callback setters
    // below; CreateVideoFrame later takes the allocator from m_held.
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

// Called with m_control held. The card comes first, then the sink, then the threads, so no thread
// starts without a card; a sink made by an earlier enable is kept, as it serves for the engine's
// life.
bool CZRDevicePortSend::PrepareOutput() {
    if (!m_pPort->OpenCard()) return false;
    if (!m_pSink) m_pSink = m_pPort->NewCardSink();
    return m_pSink && m_pump.Start() && m_preview.Start();
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags) {
    DlkLogA(DLK_LOG_API, "<<<< EnableVideoOutput \n");
    CEngineLocker_t locker(m_control);
    if (!PrepareOutput()) return E_FAIL;
    HRESULT hr = E_FAIL;
    const uint32_t standard = m_pPort->SendStandard(mode);
    // A mode cannot change while the output sends, and a standard of 0 means that the card does
    // not send this mode.
    const bool can_enable = !m_core.Holds(CHECK_SENDING) && standard;
    if (can_enable && m_nDisplayMode.load() == mode) {
        // The mode already enabled: the queued frames and their times stay.
        hr = S_OK;
    } else if (can_enable) {
        // No frame of the old geometry stays queued for the new one.
        m_core.Flush(false);
        FRAME_LAYOUT layout;
        FillFrameLayout(&layout, int(standard), 8);
        m_core.SetLayout(layout);
        m_core.SetFrameRate(layout.rate_num, layout.rate_den);
        // Times counted at the old frame rate mean nothing at the new one, so the clock starts
        // afresh.
        m_core.ResetVideoClock();
        // Stored last: a call that reads the mode without the control lock then finds the layout
        // and the frame rate already set.
        m_nDisplayMode.store(mode);
        hr = S_OK;
    }
    if (VideoOn())
        DlkLogW(DLK_LOG_API, L"EnableVideoOutput %ls done >>>> \n",
                GetVideoStandardName(m_core.Layout().video_standard));
    else
        DlkLogA(DLK_LOG_API, "EnableVideoOutput failed >>>> \n");
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisableVideoOutput() {
    DlkLogA(DLK_LOG_API, " <<<< DisableVideoOutput \n");
    m_control.Enter();
    // Cleared before the flush, so that new calls to schedule a frame are refused while the old
    // ones are completed.
    m_nDisplayMode.store(bmdModeUnknown);
    if (m_bAudioOn.load())
        m_core.Flush(false);  // the audio plays on
    else
        StopOutput();
    m_core.ResetVideoClock();
    m_control.Leave();
    DlkLogA(DLK_LOG_API, "DisableVideoOutput >>>>\n");
    return S_OK;
}

// Checks the call and the picture before the frame is queued. The reference that Queue takes lets
// the host release its own as soon as this returns.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue display_time,
                                                                BMDTimeValue duration, BMDTimeScale scale) {
    if (!VideoOn()) return E_ACCESSDENIED;
    if (!frame) return E_INVALIDARG;
    // An early refusal only: the state may change after it, so Queue checks again under the lock
    // that it queues with.
    if (FAILED(m_core.SchedulingAllowed())) return E_FAIL;
    PICTURE_SOURCE src;
    // The source is read here just to refuse a bad frame while the host can still be told; the
    // picture itself is read when the frame is sent.
    if (FAILED(ReadHostPicture(frame, &src))) return E_INVALIDARG;
    // A scale of zero or less means no time of its own, which also keeps it out of the
    // conversions. With scale 25000, time 2000 and duration 1000 give 80 to 120 ms.
    const bool timed = scale > 0;
    const int64_t start = timed ? HostTimeMs(display_time, scale) : 0;
    const int64_t end = timed ? HostSpanEndMs(start, duration, scale) : 0;
    ITEM_SPAN span = {};
    int queued = 0;
    HRESULT hr = m_core.Queue(frame, timed, start, end, &span, &queued);
    // Items completed but not yet reported count as in use too, so a slow completion callback can
    // bring this about.
    if (hr == E_OUTOFMEMORY) DlkLogA(DLK_LOG_ERROR, "ScheduleVideoFrame: video pool fulled \n");
    if (hr == S_OK) DlkLogA(DLK_LOG_FRAME, "ScheduleVideoFrame %I64d %I64d %d \n", span.start_ms, span.end_ms, queued);
    return hr;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetBufferedVideoFrameCount(unsigned int* count) {
    if (!VideoOn()) return E_FAIL;
    // Only waiting frames count, not the one being sent or the one on the card.
    if (count) *count = unsigned(m_core.Queued());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CreateVideoFrame(int width, int height, int row_bytes,
                                                              BMDPixelFormat format, BMDFrameFlags flags,
                                                              IDeckLinkMutableVideoFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // PictureBytes lets an unknown format through, hence the FOURCC test beside it.
    if (PictureBytes(width, height, row_bytes, format, 0) < 0 || ToPicturoFourCC(format) == FOURCC_NONE)
        return E_INVALIDARG;
    // Holds a reference of its own until the buffer is made, so a host that sets another allocator
    // meanwhile does not pull this one away.
    IDeckLinkMemoryAllocator* allocator = m_held.Take<IDeckLinkMemoryAllocator>();
    // A pooled frame of an allocator goes through that allocator again, so none of its frames
    // turns into a heap frame that no later call would take from the pool.
    CZRMutableVideoFrame* frame = m_pFramePool->Take(allocator);
    HRESULT hr = E_OUTOFMEMORY;
    if (frame) {
        hr = allocator ? frame->AllocBuffer(width, height, row_bytes, format, flags, allocator)
                       : frame->ResizeBuffer(int64_t(row_bytes) * height, width, height, row_bytes, format);
        // ResizeBuffer is not given the flags, so they are set here for a reused frame.
        if (SUCCEEDED(hr)) frame->SetFlags(flags);
    } else if ((frame = m_pFramePool->NewFrame()) != nullptr) {
        // Reached when the pool has no frame to reuse; a null allocator is passed on as it is. If
        // no frame can be made either, hr is still E_OUTOFMEMORY.
        hr = frame->AllocBuffer(width, height, row_bytes, format, flags, allocator);
    }
    if (allocator) allocator->Release();
    if (FAILED(hr)) {
        // Back to the pool without a buffer.
        if (frame) frame->Release();
        return hr;
    }
    *out = frame;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CreateAncillaryData(BMDPixelFormat format,
                                                                 IDeckLinkVideoFrameAncillary** ancillary) {
    if (!ancillary) return E_INVALIDARG;
    // Without an enabled mode the ancillary data is made for 1080p25, as the default layout is.
    BMDDisplayMode mode = m_nDisplayMode.load();
    *ancillary = new (std::nothrow) CZRVideoFrameAncillary(format, mode != bmdModeUnknown ? mode : bmdModeHD1080p25);
    return *ancillary ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) {
    if (!frame) return E_INVALIDARG;
    if (!VideoOn()) return E_ACCESSDENIED;
    DlkLogA(DLK_LOG_FRAME, "<<<< DisplayVideoFrameSync \n");
    // A frame that cannot be shown is refused as ScheduleVideoFrame refuses it, before anything
    // starts.
    PICTURE_SOURCE src;
    HRESULT hr = SUCCEEDED(ReadHostPicture(frame, &src)) ? S_OK : E_INVALIDARG;
    // Held until the copy and the swap are done, so two synchronous calls cannot write the back
    // picture at once, and no stop or mode change comes between the checks and the copy.
    m_control.Enter();
    const ENGINE_STATE state = m_core.State();
    // The test of hr comes first, so a refused frame does not switch the engine into synchronous
    // mode. An idle engine is started here by its first picture.
    if (hr == S_OK &&
        (!m_core.EnterMode(CALL_DISPLAY_SYNC) || state == STATE_FAILED || (state == STATE_IDLE && !StartOutput(0))))
        hr = E_FAIL;
    // The state is read afresh because StartOutput may have changed it. If the engine is not
    // running, nothing is copied and hr stays as it was.
    if (hr == S_OK && m_core.State() == STATE_RUNNING) {
        // Into the picture the card is not taking; shown from the card's next request on. One
        // the image library refuses leaves the picture shown as it is.
        hr = CopyPicture(m_pPicturo, m_core.Layout(), bmdFormat8BitYUV, src, m_sync.Back(), IsFlipped(frame));
        // Swapped only after a complete copy, so the card never takes a half-written picture.
        if (hr == S_OK) m_sync.Swap();
    }
    m_control.Leave();
    DlkLogA(DLK_LOG_FRAME, FAILED(hr) ? "DisplayVideoFrameSync failed >>>\n" : "DisplayVideoFrameSync done >>>\n");
    return hr;
}
