// CWICDecoder: a WIC bitmap decoder, its frame converted to the delivered format, held in a
// bitmap locked for reading.
#include <windows.h>
#include <wincodec.h>

#include "testsignal/image_decoder.h"
#include "testsignal/zeroed_new.h"

namespace {

// The largest picture the image library takes, in each direction.
constexpr UINT kMaxSide = 16384;

// Zero sides are refused too, so LockWhole can compute height - 1 without wrapping.
bool SizeTaken(UINT width, UINT height) { return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide; }

// Clearing the pointer makes a second call do nothing, so Close and Drop can run on partly filled
// state.
template <class T>
void ReleaseNull(T** p) {
    if (*p) (*p)->Release();
    *p = nullptr;
}

// Formats that the automatic mode turns into 24bpp BGR; every other one becomes 32bpp BGRA.
const GUID* const kToBgr24[] = {
    &GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat2bppIndexed, &GUID_WICPixelFormat4bppIndexed,
    &GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormatBlackWhite,  &GUID_WICPixelFormat2bppGray,
    &GUID_WICPixelFormat4bppGray,    &GUID_WICPixelFormat8bppGray,    &GUID_WICPixelFormat8bppAlpha,
    &GUID_WICPixelFormat16bppBGR555, &GUID_WICPixelFormat16bppBGR565, &GUID_WICPixelFormat16bppBGRA5551,
    &GUID_WICPixelFormat16bppGray,   &GUID_WICPixelFormat24bppBGR,    &GUID_WICPixelFormat24bppRGB,
};

// An 8bpp indexed picture gives 24bpp BGR; a format not in the list, such as 32bppPBGRA, gives
// 32bpp BGRA.
GUID AutomaticTarget(const GUID& native) {
    for (const GUID* g : kToBgr24)
        if (IsEqualGUID(*g, native)) return GUID_WICPixelFormat24bppBGR;
    return GUID_WICPixelFormat32bppBGRA;
}

// One decoded frame: the bitmap, its read lock and what the lock gives.
struct DECODED_FRAME {
    // bitmap and lock are owned references: Install hands them to the decoder or Drop releases
    // them. The struct has no destructor to do it.
    IWICBitmap* bitmap;
    IWICBitmapLock* lock;
    UINT width, height, stride;
    // Points into the lock's buffer, so it is valid only while the lock is held.
    BYTE* pixels;
    GUID format;
    bool converted;
};

// Keeps one frame decoded and locked at a time. Load opens the file and installs frame 0, and
// GetFrameData swaps in another frame through Decode and Install. A non-NULL m_pLock is the sign
// that a frame is installed.
class CWICDecoder : public IImageDecoder {
public:
    // A missing factory does not fail construction: m_pFactory stays NULL and Load then returns
    // -1. A CoInitialize that finds COM already set up on the thread still succeeds and needs its
    // own CoUninitialize.
    CWICDecoder() {
        m_bComInit = SUCCEEDED(CoInitialize(nullptr));
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&m_pFactory))))
            m_pFactory = nullptr;
    }
    // CoUninitialize comes last because the COM objects must be released while COM is still up. It
    // counts per thread, so the object has to die on the thread that made it.
    ~CWICDecoder() override {
        Close();
        ReleaseNull(&m_pFactory);
        if (m_bComInit) CoUninitialize();
    }

    // No reference count: the first call destroys the object and the pixels it handed out.
    int Release() override {
        delete this;
        return 0;
    }

    // Returns 1 with frame 0 installed, or -1 with nothing loaded. The previous picture is closed
    // first, so a failed call loses it as well.
    int Load(const wchar_t* path, int, int, int mode) override {
        Close();
        if (!m_pFactory || !path) return -1;
        if (FAILED(m_pFactory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                         &m_pDecoder)))
            return m_pDecoder = nullptr, -1;
        // Set before Decode, because MakeBitmap chooses the target format from it, for this frame
        // and for later ones.
        m_nMode = mode;
        DECODED_FRAME f = {};
        if (!Decode(0, &f)) return Close(), -1;
        Install(0, f);
        return 1;
    }

    int GetInfo(int* width, int* stride, int* height, uint16_t* bitsPerPixel) override {
        if (!m_pLock) return 0;
        if (width) *width = int(m_nWidth);
        if (stride) *stride = int(m_nStride);
        if (height) *height = int(m_nHeight);
        if (bitsPerPixel) *bitsPerPixel = BitsOf(m_guidFormat);
        return 1;
    }

    int GetFrameCount() override {
        UINT n = 0;
        return m_pDecoder && SUCCEEDED(m_pDecoder->GetFrameCount(&n)) ? int(n) : 0;
    }

    int Query(void*) override { return 0; }

    // The pointer handed out lasts until another frame is installed or the picture is closed, as
    // both release the lock behind it.
    int GetFrameData(uint32_t index, uint8_t** data) override {
        if (!m_pLock || !data) return 0;
        if (index != m_nFrame) {
            DECODED_FRAME f = {};
            if (!Decode(index, &f)) return 0;
            // A frame of another size is refused and the installed one stays, so the width and
            // height from GetInfo keep holding.
            if (f.width != m_nWidth || f.height != m_nHeight) return Drop(&f), 0;
            Install(index, f);
        }
        *data = m_pPixels;
        return 1;
    }

    // Nothing is undone per call; the lock stays until Install or Close.
    int ReleaseFrameData() override { return 1; }

    int Close() override {
        ReleaseNull(&m_pLock);
        ReleaseNull(&m_pBitmap);
        ReleaseNull(&m_pDecoder);
        m_pPixels = nullptr;
        m_nFrame = m_nWidth = m_nHeight = m_nStride = 0;
        return 1;
    }

private:
    // MakeBitmap yields only 24bpp BGR, 32bpp BGRA or 32bpp RGBA, so what is not 24 is 32.
    static uint16_t BitsOf(const GUID& format) { return IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) ? 24 : 32; }

    static void Drop(DECODED_FRAME* f) {
        ReleaseNull(&f->lock);
        ReleaseNull(&f->bitmap);
    }

    // A bitmap of source converted to target; NULL when it cannot be made.
    IWICBitmap* Converted(IWICBitmapSource* source, const GUID& target) {
        IWICFormatConverter* converter = nullptr;
        IWICBitmap* bitmap = nullptr;
        if (SUCCEEDED(m_pFactory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(source, target, WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom)) &&
            FAILED(m_pFactory->CreateBitmapFromSource(converter, WICBitmapCacheOnDemand, &bitmap)))
            bitmap = nullptr;
        if (converter) converter->Release();
        return bitmap;
    }

    // The bitmap of frame index in the mode's format, locked, with every size checked.
    bool MakeBitmap(IWICBitmapSource* source, DECODED_FRAME* f) {
        // Mode 2 gives RGBA, other modes from 1 up give BGRA; 0 and below is the automatic mode.
        if (m_nMode >= 1) {
            f->format = m_nMode == 2 ? GUID_WICPixelFormat32bppRGBA : GUID_WICPixelFormat32bppBGRA;
            f->converted = true;
            return (f->bitmap = Converted(source, f->format)) != nullptr;
        }
        // The automatic mode makes a bitmap in the native format first and keeps it if that can be
        // delivered as it is. Otherwise it is released and a converted one is made from the
        // source.
        if (FAILED(m_pFactory->CreateBitmapFromSource(source, WICBitmapCacheOnDemand, &f->bitmap)) ||
            FAILED(f->bitmap->GetPixelFormat(&f->format)))
            return false;
        if (IsEqualGUID(f->format, GUID_WICPixelFormat32bppBGRA) || IsEqualGUID(f->format, GUID_WICPixelFormat24bppBGR))
            return true;
        f->format = AutomaticTarget(f->format);
        f->converted = true;
        ReleaseNull(&f->bitmap);
        return (f->bitmap = Converted(source, f->format)) != nullptr;
    }

    // f must come in zeroed, since on failure Drop releases whatever pointers it holds.
    bool Decode(UINT index, DECODED_FRAME* f) {
        IWICBitmapFrameDecode* frame = nullptr;
        if (FAILED(m_pDecoder->GetFrame(index, &frame)) || !frame) return false;
        // The size is checked before any pixels are decoded.
        UINT width = 0, height = 0;
        const bool made = SUCCEEDED(frame->GetSize(&width, &height)) && SizeTaken(width, height) && MakeBitmap(frame, f);
        frame->Release();
        if (!made || !LockWhole(f)) return Drop(f), false;
        return true;
    }

    // Success only with a size the image library takes and a lock whose buffer holds every line.
    static bool LockWhole(DECODED_FRAME* f) {
        if (!f->bitmap || FAILED(f->bitmap->GetSize(&f->width, &f->height))) return false;
        if (!SizeTaken(f->width, f->height)) return false;
        const WICRect whole = {0, 0, INT(f->width), INT(f->height)};
        UINT bytes = 0;
        if (FAILED(f->bitmap->Lock(&whole, WICBitmapLockRead, &f->lock)) || FAILED(f->lock->GetStride(&f->stride)) ||
            FAILED(f->lock->GetDataPointer(&bytes, &f->pixels)) || !f->pixels)
            return false;
        // The last line counts without its padding. With 3 pixels at 24bpp, a stride of 12 and 2
        // lines, line is 9 and the buffer needs 12 + 9 = 21 bytes, not 24.
        const uint64_t line = uint64_t(f->width) * BitsOf(f->format) / 8;
        return f->stride >= line && uint64_t(f->stride) * (f->height - 1) + line <= bytes;
    }

    // Takes over the references in f, so the caller must not Drop it afterwards.
    void Install(uint32_t index, const DECODED_FRAME& f) {
        ReleaseNull(&m_pLock);
        ReleaseNull(&m_pBitmap);
        m_pBitmap = f.bitmap;
        m_pLock = f.lock;
        m_nFrame = index;
        m_nWidth = f.width;
        m_nHeight = f.height;
        m_nStride = f.stride;
        m_pPixels = f.pixels;
        m_guidFormat = f.format;
        m_bConverted = f.converted;
    }

    IWICImagingFactory* m_pFactory = nullptr;
    IWICBitmapDecoder* m_pDecoder = nullptr;
    IWICBitmap* m_pBitmap = nullptr;
    IWICBitmapLock* m_pLock = nullptr;
    uint32_t m_nFrame = 0;
    uint32_t m_nWidth = 0, m_nHeight = 0, m_nStride = 0;
    GUID m_guidFormat = {};
    bool m_bConverted = false;
    int m_nMode = 0;
    bool m_bComInit = false;
    BYTE* m_pPixels = nullptr;
};

}  // namespace

IImageDecoder* CreateImageDecoder() { return NewZeroed<CWICDecoder>(); }
