/*
 * Keeps one picture buffer per frame object and the metadata that travels with it, under COM
 * reference counting. AllocBuffer and ResizeBuffer check the geometry first, then record it and
 * obtain memory, from the heap or, in AllocBuffer, from a given allocator. m_pAllocator remembers
 * which of the two the buffer came from, and FreeBuffer relies on it to give the memory back the
 * right way. Timecode and ancillary objects are held by reference and are replaced or dropped
 * through ReplaceHeld. Nothing here locks: only the reference count is changed atomically.
 */
#include "decklink/engine/video_frame.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "decklink/engine/frame_pool.h"
#include "decklink/engine/frame_timecode.h"
#include "decklink/engine/pixel_formats.h"
#include "decklink/module/com_object.h"
#include "decklink/module/dlk_module.h"

namespace {

// Given to PictureBytes as well as added to its result, so that the size check already covers the
// sum that AllocBuffer casts to 32 bits.
const int64_t kRoomAfterPicture = 256;

// A format is accepted when MinRowBytes knows a row size for a single pixel; 0 stands for a format
// it does not support.
bool IsFrameFormat(BMDPixelFormat format) { return MinRowBytes(format, 1) != 0; }

}  // namespace

// The count starts at 1, so the creator owns the first reference and must release it. There is no
// buffer until AllocBuffer or ResizeBuffer succeeds.
CZRMutableVideoFrame::CZRMutableVideoFrame(CFramePool_t* pool)
    : m_nRef(1),
      m_pPool(pool),
      m_nWidth(0),
      m_nHeight(0),
      m_nRowBytes(0),
      m_pBuffer(nullptr),
      m_nCapacity(0),
      m_nPixelFormat(bmdFormat8BitYUV),
      m_nFlags(0),
      m_pAllocator(nullptr),
      m_pAncillary(nullptr),
      m_pTimecode(nullptr),
      m_bTimecodeComponents(false),
      m_timecodeComponents(),
      m_nTimecodeFlags(0),
      m_nTimecodeFormat(BMDTimecodeFormat(0)),
      m_nTimecodeUserBits(0) {
    ModuleObjectAlive();
}

CZRMutableVideoFrame::~CZRMutableVideoFrame() {
    FreeBuffer();
    ForgetHostData();
    ModuleObjectGone();
}

void CZRMutableVideoFrame::ForgetHostData() {
    ReplaceHeld<IDeckLinkVideoFrameAncillary>(m_pAncillary, nullptr);
    ReplaceHeld<IDeckLinkTimecode>(m_pTimecode, nullptr);
    m_bTimecodeComponents = false;
    memset(m_timecodeComponents, 0, sizeof m_timecodeComponents);
    m_nTimecodeFlags = 0;
    m_nTimecodeFormat = BMDTimecodeFormat(0);
    m_nTimecodeUserBits = 0;
}

HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkVideoFrame, &IID_IDeckLinkMutableVideoFrame};
    return QueryFromIds(riid, ppv, this, kIds);
}

ULONG STDMETHODCALLTYPE CZRMutableVideoFrame::AddRef() { return ULONG(InterlockedIncrement(&m_nRef)); }

// The new count is kept in a local because the object may be deleted, or already be in use by its
// next owner, once the count reaches 0. No member may be read after that.
ULONG STDMETHODCALLTYPE CZRMutableVideoFrame::Release() {
    LONG count = InterlockedDecrement(&m_nRef);
    if (count == 0) {
        if (m_pPool)
            m_pPool->Return(this);
        else
            delete this;
    }
    return ULONG(count);
}

HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::GetBytes(void** buffer) {
    if (!buffer) return E_FAIL;
    *buffer = m_pBuffer;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** timecode) {
    if (!timecode) return E_FAIL;
    // The format must be exactly the one the timecode was set with; nothing is converted. On
    // S_FALSE the caller's pointer is left as it was.
    if ((!m_pTimecode && !m_bTimecodeComponents) || m_nTimecodeFormat != format) return S_FALSE;
    if (m_pTimecode) {
        // The caller gets a reference of its own and must release it, here and for the object
        // newly made from components below.
        m_pTimecode->AddRef();
        *timecode = m_pTimecode;
        return S_OK;
    }
    *timecode = new (std::nothrow) CZRTimecode(m_timecodeComponents, m_nTimecodeFlags, m_nTimecodeUserBits);
    return *timecode ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::GetAncillaryData(IDeckLinkVideoFrameAncillary** ancillary) {
    if (!ancillary) return E_FAIL;
    if (!m_pAncillary) return S_FALSE;
    m_pAncillary->AddRef();
    *ancillary = m_pAncillary;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::SetFlags(BMDFrameFlags flags) {
    m_nFlags = flags;
    return S_OK;
}

// A null timecode clears both forms, the object and the components, after which GetTimecode
// answers S_FALSE whatever the format.
HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::SetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode* timecode) {
    ReplaceHeld(m_pTimecode, timecode);
    m_bTimecodeComponents = false;
    if (timecode) m_nTimecodeFormat = format;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::SetTimecodeFromComponents(BMDTimecodeFormat format,
                                                                          unsigned char hours, unsigned char minutes,
                                                                          unsigned char seconds, unsigned char frames,
                                                                          BMDTimecodeFlags flags) {
    // The object has to go first, since GetTimecode prefers it and would otherwise hide the new
    // components.
    ReplaceHeld<IDeckLinkTimecode>(m_pTimecode, nullptr);
    const unsigned char components[4] = {hours, minutes, seconds, frames};
    memcpy(m_timecodeComponents, components, sizeof components);
    m_bTimecodeComponents = true;
    m_nTimecodeFlags = flags;
    m_nTimecodeFormat = format;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::SetAncillaryData(IDeckLinkVideoFrameAncillary* ancillary) {
    ReplaceHeld(m_pAncillary, ancillary);
    return S_OK;
}

// The bits are kept for any format and reach only a timecode built from components; a host's own
// timecode object is handed back untouched.
HRESULT STDMETHODCALLTYPE CZRMutableVideoFrame::SetTimecodeUserBits(BMDTimecodeFormat, BMDTimecodeUserBits bits) {
    m_nTimecodeUserBits = bits;
    return S_OK;
}

HRESULT CZRMutableVideoFrame::AllocBuffer(int width, int height, int row_bytes, BMDPixelFormat format,
                                          BMDFrameFlags flags, IDeckLinkMemoryAllocator* allocator) {
    if (!IsFrameFormat(format)) return E_INVALIDARG;
    int64_t picture = PictureBytes(width, height, row_bytes, format, kRoomAfterPicture);
    if (picture < 0) return E_INVALIDARG;
    // Freed only after both checks have passed, so a rejected call keeps the old picture. From
    // here on a failure leaves the new geometry with no buffer.
    FreeBuffer();
    m_nWidth = width;
    m_nHeight = height;
    m_nRowBytes = row_bytes;
    m_nPixelFormat = format;
    m_nFlags = flags;
    uint32_t size = uint32_t(picture + kRoomAfterPicture);
    void* buffer = nullptr;
    if (allocator) {
        // An allocator that fails may still have written to the pointer, so it is cleared and
        // never used.
        if (FAILED(allocator->AllocateBuffer(size, &buffer))) buffer = nullptr;
        if (buffer) {
            // The reference is taken only with a buffer in hand, so that a set m_pAllocator means
            // the buffer is one to give back to it.
            allocator->AddRef();
            m_pAllocator = allocator;
        }
    } else {
        buffer = malloc(size);
    }
    if (!buffer) return E_OUTOFMEMORY;
    m_pBuffer = static_cast<uint8_t*>(buffer);
    m_nCapacity = size;
    return S_OK;
}

HRESULT CZRMutableVideoFrame::ResizeBuffer(int64_t size, int width, int height, int row_bytes, BMDPixelFormat format) {
    int64_t picture = PictureBytes(width, height, row_bytes, format, 0);
    if (picture < 0 || picture > size || size > INT32_MAX) return E_INVALIDARG;
    // An allocator's buffer is given up even when it is large enough, because the result has to be
    // heap memory.
    if (m_pAllocator) FreeBuffer();
    m_nWidth = width;
    m_nHeight = height;
    m_nRowBytes = row_bytes;
    m_nPixelFormat = format;
    m_nFlags = 0;
    // A larger buffer is kept and m_nCapacity still tells its real size: asking for 1000 bytes of
    // a 4000-byte buffer leaves the capacity at 4000.
    if (m_pBuffer && int64_t(m_nCapacity) >= size) return S_OK;
    FreeBuffer();
    m_pBuffer = static_cast<uint8_t*>(malloc(size_t(size)));
    if (!m_pBuffer) return E_OUTOFMEMORY;
    m_nCapacity = uint32_t(size);
    return S_OK;
}

void CZRMutableVideoFrame::FreeBuffer() {
    if (m_pAllocator) {
        // The buffer goes back before the reference does, as Release may destroy the allocator.
        if (m_pBuffer) m_pAllocator->ReleaseBuffer(m_pBuffer);
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    } else {
        free(m_pBuffer);
    }
    m_pBuffer = nullptr;
    m_nCapacity = 0;
}
