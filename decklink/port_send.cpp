/*
 * Answers a host's questions about modes and formats and supplies it with frames. CreateVideoFrame
 * first looks in the pool for a released frame of the current allocator and makes a new one only
 * if there is none; ReturnPooledFrame puts frames back. The pool has its own lock, held only while
 * the list is searched or changed, never while a buffer is allocated.
 */
#include "decklink/port_send.h"

#include <new>

#include "cardapi/fourcc.h"
#include "decklink/device_port.h"
#include "decklink/display_modes.h"
#include "decklink/dlk_log.h"
#include "decklink/frame_ancillary.h"
#include "decklink/output_mode.h"
#include "decklink/pixel_formats.h"
#include "decklink/video_frame.h"

namespace {

// The four characters of a code in reading order, or as they lie in memory.
struct FOURCC_TEXT {
    // Four characters and the terminating zero that the %s of the log calls needs.
    char text[5];
};

// Highest byte first: 0x41424344 gives "ABCD", where MemoryOrder gives "DCBA". The log writes
// display modes this way and pixel formats the other.
FOURCC_TEXT ReadingOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0}};
    return out;
}

FOURCC_TEXT MemoryOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code), char(code >> 8), char(code >> 16), char(code >> 24), 0}};
    return out;
}

}  // namespace

CZRDevicePortSend::CZRDevicePortSend(CZRDeviceBasePort* port) : m_pPort(port), m_pAllocator(nullptr) {
    InitializeCriticalSection(&m_csFramePool);
    // Comes last, when the pool's lock is ready, because from here on the port knows this engine.
    m_pPort->AddOutput(this);
}

CZRDevicePortSend::~CZRDevicePortSend() {
    // After the removal no released frame reaches this engine any more.
    m_pPort->RemoveOutput(this);
    EnterCriticalSection(&m_csFramePool);
    // The pool owns its frames outright, so they are deleted, not released. The engine's reference
    // to the allocator goes after them, since some may have been made with it.
    for (CZRMutableVideoFrame* frame : m_listFramePool) delete frame;
    m_listFramePool.clear();
    LeaveCriticalSection(&m_csFramePool);
    if (m_pAllocator) m_pAllocator->Release();
    DeleteCriticalSection(&m_csFramePool);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::QueryInterface(REFIID riid, void** ppv) {
    if (ppv && (IsEqualIID(riid, IID_IDeckLink) || IsEqualIID(riid, IID_IDeckLinkProfileAttributes) ||
                IsEqualIID(riid, IID_IDeckLinkAttributes_v10_11)))
        return m_pPort->QueryInterface(riid, ppv);
    static const IID* const kIds[] = {&IID_IDeckLinkOutput};
    return QueryFromIds(riid, ppv, this, kIds);
}

// Whatever is not supported is refused with E_INVALIDARG; supported is never set to FALSE. Both
// results are written only after the last check, so a refusal leaves the caller's variables as
// they were.
HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DoesSupportVideoMode(BMDVideoConnection connection,
                                                                  BMDDisplayMode requested_mode,
                                                                  BMDPixelFormat requested_format,
                                                                  BMDVideoOutputConversionMode conversion,
                                                                  BMDSupportedVideoModeFlags, BMDDisplayMode* actual_mode,
                                                                  BOOL* supported) {
    if (connection != bmdVideoConnectionUnspecified && connection != bmdVideoConnectionSDI) return E_INVALIDARG;
    // Stays the answer for bmdModeUnknown. NTSC is accepted without asking the card; other modes
    // need a send standard on this port's card.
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
    // For an unknown mode the caller gets E_FAIL and a null result, not an untouched one.
    return found ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
    if (!iterator) return E_POINTER;
    return HandOut<CZROutputModeIterator, IDeckLinkDisplayModeIterator>(reinterpret_cast<void**>(iterator), m_pPort);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) {
    // Frames already in the pool keep their old allocator. GetPooledFrame passes them over until
    // that allocator is set again.
    ReplaceHeld(m_pAllocator, allocator);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::CreateVideoFrame(int width, int height, int row_bytes,
                                                              BMDPixelFormat format, BMDFrameFlags flags,
                                                              IDeckLinkMutableVideoFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Refuses impossible sizes and formats without a card equivalent before a frame leaves the
    // pool.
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
            // ResizeBuffer takes no flags, so without this a reused heap frame would keep those of
            // its previous use.
            frame->SetFlags(flags);
        } else {
            // The frame has already left the pool and no host has seen it, so nobody else would
            // free it.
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
    // A null pointer answers E_INVALIDARG here, unlike the E_POINTER of the methods above. The
    // ancillary data gets the 1080p25 mode whatever the output is set to.
    if (!ancillary) return E_INVALIDARG;
    *ancillary = new (std::nothrow) CZRVideoFrameAncillary(format, bmdModeHD1080p25);
    return *ancillary ? S_OK : E_OUTOFMEMORY;
}

CZRMutableVideoFrame* CZRDevicePortSend::GetPooledFrame(IDeckLinkMemoryAllocator* allocator) {
    CZRMutableVideoFrame* frame = nullptr;
    EnterCriticalSection(&m_csFramePool);
    for (auto it = m_listFramePool.begin(); it != m_listFramePool.end(); ++it) {
        if ((*it)->Allocator() == allocator) {
            frame = *it;
            // Erasing invalidates the iterator, so the loop has to end here. The first match is
            // the one that has waited longest, as frames are appended on return.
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
    // The list has no upper limit: a frame stays until a matching request or the destructor takes
    // it.
    m_listFramePool.push_back(frame);
    LeaveCriticalSection(&m_csFramePool);
}
