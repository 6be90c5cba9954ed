/*
 * Converts video frames line by line into a 32-bit system-memory surface and stretches the latest
 * one onto a Direct3D 9 back buffer. SetFrame looks up a line converter by pixel format, has
 * SelectSurface make a surface of the right size current, and fills it. Render then copies that
 * surface to a temporary default-pool one and stretches it. Both work under m_lock, as does
 * Initialize, which must have supplied a device before a first surface can be made.
 */
#include "decklink/preview/preview_dx9.h"

#include <cstring>

#include "decklink/preview/bt709.h"

namespace {

// Every frame becomes A8R8G8B8: Direct3D 9 leaves the matrix of its YUV surfaces to the
// driver, so the helper converts Y'CbCr by BT.709 itself.
const D3DFORMAT kSurfaceFormat = D3DFMT_A8R8G8B8;

// Turns one line of width pixels of a frame into a surface line of at most dstBytes bytes.
typedef void (*LINE_COPY)(const BYTE* src, BYTE* dst, UINT width, UINT srcBytes, UINT dstBytes);

// Rows on either side may carry padding, so the shorter of the two lengths bounds the copy.
void CopyLine(const BYTE* src, BYTE* dst, UINT, UINT srcBytes, UINT dstBytes) {
    memcpy(dst, src, srcBytes < dstBytes ? srcBytes : dstBytes);
}

// A, R, G, B in memory become B, G, R, A.
void ReverseLine(const BYTE* src, BYTE* dst, UINT width, UINT srcBytes, UINT dstBytes) {
    // Both limits are tested for a whole pixel, so a short row ends the line early instead of
    // being read or written past its end.
    for (UINT x = 0; x < width && x * 4 + 4 <= srcBytes && x * 4 + 4 <= dstBytes; ++x)
        for (int i = 0; i < 4; ++i) dst[x * 4 + i] = src[x * 4 + 3 - i];
}

// Cb Y0 Cr Y1 of each pixel pair, in 0..1, to two A8R8G8B8 pixels.
void PutPair(const double* cbYCrY, BYTE* dst, UINT pixels) {
    // Both pixels share the chroma at 0 and 2, while the luma index is 1 for the first pixel and 3
    // for the second.
    for (UINT i = 0; i < pixels; ++i) {
        const DWORD argb = bt709::ToArgb(cbYCrY[1 + 2 * i], cbYCrY[0], cbYCrY[2]);
        memcpy(dst + i * 4, &argb, 4);
    }
}

// '2vuy': U Y0 V Y1 bytes per pixel pair.
void UyvyLine(const BYTE* src, BYTE* dst, UINT width, UINT srcBytes, UINT dstBytes) {
    // A step handles two pixels, 4 source bytes and 8 surface bytes, and runs only if all of them
    // fit. At x = 2 it reads bytes 4 to 7 and writes bytes 8 to 15.
    for (UINT x = 0; x + 2 <= width && x * 2 + 4 <= srcBytes && x * 4 + 8 <= dstBytes; x += 2) {
        const double pair[4] = {src[x * 2] / 255.0, src[x * 2 + 1] / 255.0, src[x * 2 + 2] / 255.0,
                                src[x * 2 + 3] / 255.0};
        PutPair(pair, dst + x * 4, 2);
    }
}

// 'v210': Cb Y Cr Y ... as 10-bit values, three to a little-endian word, six pixels to 16 bytes.
void V210Line(const BYTE* src, BYTE* dst, UINT width, UINT srcBytes, UINT dstBytes) {
    // A pixel pair can straddle two words, so each component is located on its own. For x = 2 the
    // components are 4 to 7: numbers 4 and 5 are the middle and top fields of word 1, numbers 6
    // and 7 the low and middle fields of word 2.
    for (UINT x = 0; x + 2 <= width && x * 4 + 8 <= dstBytes; x += 2) {
        double pair[4];
        for (UINT k = 0; k < 4; ++k) {
            const UINT i = x * 2 + k;  // the component's place in the line
            // Stops before reading a word that the row does not hold completely; the rest of the
            // surface line stays as it was.
            if ((i / 3) * 4 + 4 > srcBytes) return;
            const BYTE* word = src + (i / 3) * 4;
            const DWORD value = word[0] | word[1] << 8 | word[2] << 16 | DWORD(word[3]) << 24;
            pair[k] = (value >> (10 * (i % 3)) & 0x3FF) / 1023.0;
        }
        PutPair(pair, dst + x * 4, 2);
    }
}

struct FRAME_FORMAT {
    BMDPixelFormat pixelFormat;
    LINE_COPY copy;
};

// SetFrame refuses a pixel format without a row here. A converter added to the table has to
// respect both byte limits it is given.
const FRAME_FORMAT kFormats[] = {
    {bmdFormat8BitYUV, &UyvyLine},
    {bmdFormat10BitYUV, &V210Line},
    {bmdFormat8BitBGRA, &CopyLine},
    {bmdFormat8BitARGB, &ReverseLine},
};

const FRAME_FORMAT* FindFormat(BMDPixelFormat pixelFormat) {
    for (const FRAME_FORMAT& format : kFormats)
        if (format.pixelFormat == pixelFormat) return &format;
    return nullptr;
}

// False for a null surface, so the first frame falls through to the creation of one.
bool Matches(IDirect3DSurface9* surface, UINT width, UINT height) {
    D3DSURFACE_DESC desc;
    return surface && SUCCEEDED(surface->GetDesc(&desc)) && desc.Width == width && desc.Height == height &&
           desc.Format == kSurfaceFormat;
}

// Clearing the pointer lets ReleaseAll run repeatedly, from Initialize and again from the
// destructor.
template <class T>
void SafeRelease(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

HRESULT CZRDX9ScreenPreviewHelper::CreateInstance(REFIID riid, void** ppv) {
    return CreateAndQuery<CZRDX9ScreenPreviewHelper>(riid, ppv);
}

CZRDX9ScreenPreviewHelper::~CZRDX9ScreenPreviewHelper() { ReleaseAll(); }

void CZRDX9ScreenPreviewHelper::ReleaseAll() {
    SafeRelease(m_pCurrent);
    SafeRelease(m_pSpare);
    SafeRelease(m_pDevice);
}

HRESULT STDMETHODCALLTYPE CZRDX9ScreenPreviewHelper::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkDX9ScreenPreviewHelper};
    return QueryFromIds(riid, ppv, this, kIds);
}

HRESULT STDMETHODCALLTYPE CZRDX9ScreenPreviewHelper::Initialize(void* device) {
    if (!device) return E_INVALIDARG;
    ATLock_t lock(&m_lock);
    // Surfaces belong to the device that made them, so those of an earlier device go before the
    // new one is stored.
    ReleaseAll();
    m_pDevice = static_cast<IDirect3DDevice9*>(device);
    m_pDevice->AddRef();
    IDirect3DSurface9* backBuffer = nullptr;
    // GetBackBuffer adds a reference. This call only proves that the device has a back buffer, and
    // the reference is dropped at once because a held one would make the host's Reset fail.
    if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) return E_FAIL;
    backBuffer->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDX9ScreenPreviewHelper::Render(RECT* rc) {
    ATLock_t lock(&m_lock);
    if (!m_pCurrent || !m_pDevice) return S_OK;
    D3DSURFACE_DESC desc;
    if (FAILED(m_pCurrent->GetDesc(&desc))) return S_OK;
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    // UpdateSurface copies only from system memory to the default pool, and both surfaces must
    // have one format, hence desc.Format. StretchRect in turn needs a default-pool source. A null
    // rc fills the whole back buffer.
    if (SUCCEEDED(m_pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_DEFAULT,
                                                         &source, nullptr)) &&
        SUCCEEDED(m_pDevice->UpdateSurface(m_pCurrent, nullptr, source, nullptr)) &&
        SUCCEEDED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
        m_pDevice->StretchRect(source, nullptr, backBuffer, rc, D3DTEXF_LINEAR);
    SafeRelease(backBuffer);
    SafeRelease(source);
    return S_OK;
}

HRESULT CZRDX9ScreenPreviewHelper::SelectSurface(UINT width, UINT height) {
    if (Matches(m_pCurrent, width, height)) return S_OK;
    // Swapping the pointers lets a source that alternates between two sizes run without allocating
    // for each change.
    if (Matches(m_pSpare, width, height)) {
        IDirect3DSurface9* spare = m_pSpare;
        m_pSpare = m_pCurrent;
        m_pCurrent = spare;
        return S_OK;
    }
    IDirect3DSurface9* created = nullptr;
    if (!m_pDevice || FAILED(m_pDevice->CreateOffscreenPlainSurface(width, height, kSurfaceFormat, D3DPOOL_SYSTEMMEM,
                                                                     &created, nullptr)) ||
        !created)
        return E_FAIL;
    // Only after the creation has succeeded is the older surface given up, so a failure leaves the
    // current frame in place to be drawn.
    SafeRelease(m_pSpare);
    m_pSpare = m_pCurrent;
    m_pCurrent = created;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDX9ScreenPreviewHelper::SetFrame(IDeckLinkVideoFrame* theFrame) {
    if (!theFrame) return E_FAIL;
    const FRAME_FORMAT* format = FindFormat(theFrame->GetPixelFormat());
    const long width = theFrame->GetWidth();
    const long height = theFrame->GetHeight();
    const long rowBytes = theFrame->GetRowBytes();
    void* bytes = nullptr;
    // All checks on the frame come before any surface is touched, so a refused frame leaves the
    // previous one on show.
    if (!format || width <= 0 || height <= 0 || rowBytes <= 0 || FAILED(theFrame->GetBytes(&bytes)) || !bytes)
        return E_FAIL;
    ATLock_t lock(&m_lock);
    if (FAILED(SelectSurface(UINT(width), UINT(height)))) return E_FAIL;
    D3DLOCKED_RECT locked;
    if (FAILED(m_pCurrent->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK))) return E_FAIL;
    const BYTE* src = static_cast<const BYTE*>(bytes);
    BYTE* dst = static_cast<BYTE*>(locked.pBits);
    // Source and surface rows advance by their own strides: a frame with 704 row bytes may fill a
    // surface whose pitch is 1280.
    for (long y = 0; y < height; ++y)
        format->copy(src + size_t(y) * rowBytes, dst + size_t(y) * locked.Pitch, UINT(width), UINT(rowBytes),
                     UINT(locked.Pitch));
    m_pCurrent->UnlockRect();
    return S_OK;
}

// Accepts every format and stores none, so Render draws the same way whatever was set.
HRESULT STDMETHODCALLTYPE CZRDX9ScreenPreviewHelper::Set3DPreviewFormat(BMD3DPreviewFormat) { return S_OK; }
