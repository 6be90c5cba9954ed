/*
 * Makes picture data in memory and turns it into image files, so that the tests know the exact
 * pixels behind each file. The picture and GIF writers only prepare rows, stride and pixel format;
 * both end in one shared routine that drives WIC from factory to stream, encoder, frames and
 * commit, and that balances COM and releases each object whether or not a step failed. The 1bpp
 * BMP is assembled byte by byte instead, which allows header sizes such as a width of 0, and is
 * returned as a string for the caller to write.
 */
#include "testsignal/tests/image_files.h"

#include <wincodec.h>

namespace tstest {

namespace {

// Lets the cleanup run over pointers that are still null because an earlier step failed.
template <class T>
void ReleaseIf(T* p) {
    if (p) p->Release();
}

// Encodes frames of `format` pixels; `palette` for indexed formats.
bool Encode(const std::wstring& path, const GUID& container, int width, int height, const GUID& format,
            const std::vector<std::vector<uint8_t>>& frames, UINT stride,
            IWICPalette* (*palette)(IWICImagingFactory*, const void*), const void* paletteArg) {
    // A success, S_FALSE included, must be paired with CoUninitialize at the end. If the thread
    // already uses another apartment model the call fails, COM is usable all the same, and no
    // uninitialise may follow.
    const HRESULT init = CoInitialize(nullptr);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICPalette* pal = nullptr;
    // Each step needs the one before it, and && stops at the first failure with the later pointers
    // still null.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                         reinterpret_cast<void**>(&factory))) &&
              SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
              SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache));
    if (ok && palette) ok = (pal = palette(factory, paletteArg)) != nullptr;
    for (const std::vector<uint8_t>& pixels : frames) {
        IWICBitmapFrameEncode* frame = nullptr;
        IPropertyBag2* props = nullptr;
        // SetPixelFormat replaces this value with the nearest format the encoder supports.
        // Anything but the requested format counts as failure, since the bytes would otherwise be
        // read in the wrong layout.
        WICPixelFormatGUID got = format;
        // After a failure the remaining frames skip straight to the releases, because ok is tested
        // first.
        ok = ok && SUCCEEDED(encoder->CreateNewFrame(&frame, &props)) && SUCCEEDED(frame->Initialize(props)) &&
             SUCCEEDED(frame->SetSize(UINT(width), UINT(height))) && SUCCEEDED(frame->SetPixelFormat(&got)) &&
             IsEqualGUID(got, format) && (!pal || SUCCEEDED(frame->SetPalette(pal))) &&
             SUCCEEDED(frame->WritePixels(UINT(height), stride, UINT(pixels.size()), const_cast<BYTE*>(pixels.data()))) &&
             SUCCEEDED(frame->Commit());
        ReleaseIf(props);
        ReleaseIf(frame);
    }
    // The file is complete only after this commit, which has to follow the commit of each frame.
    ok = ok && SUCCEEDED(encoder->Commit());
    ReleaseIf(pal);
    ReleaseIf(encoder);
    ReleaseIf(stream);
    ReleaseIf(factory);
    // Comes after the releases: COM objects must not be used once the thread has left COM.
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}

// The returned palette carries one reference, which Encode releases; arg must point to a vector of
// 0xAARRGGBB colours.
IWICPalette* MakePalette(IWICImagingFactory* factory, const void* arg) {
    const auto* colours = static_cast<const std::vector<uint32_t>*>(arg);
    IWICPalette* p = nullptr;
    if (FAILED(factory->CreatePalette(&p))) return nullptr;
    if (FAILED(p->InitializeCustom(const_cast<WICColor*>(colours->data()), UINT(colours->size())))) {
        p->Release();
        return nullptr;
    }
    return p;
}

// The low bytes of v, lowest first: Le(16385, 4) gives 01 40 00 00.
std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
    return s;
}

}  // namespace

BGRA_PICTURE Ramps(int width, int height, bool squares) {
    BGRA_PICTURE p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // The ramp ends at exactly 255: for a width of 160, x = 80 gives 128 and x = 159 gives
            // 255. A width or height of 1 divides by 1 instead of 0.
            px[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            px[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            px[2] = squares && (x / 8 + y / 8) % 2 ? 200 : 40;
            px[3] = 255;
        }
    return p;
}

bool WriteImage(const std::wstring& path, const GUID& container, const BGRA_PICTURE& picture) {
    // Rows are padded to a multiple of 4 bytes: 50 pixels take 150 bytes and a stride of 152.
    const UINT stride = UINT((picture.width * 3 + 3) / 4 * 4);
    std::vector<uint8_t> bgr(size_t(stride) * size_t(picture.height), 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[size_t(y) * stride + size_t(x) * 3 + size_t(c)] =
                    picture.pixels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4 + size_t(c)];
    return Encode(path, container, picture.width, picture.height, GUID_WICPixelFormat24bppBGR, {bgr}, stride, nullptr,
                  nullptr);
}

bool WriteIndexedGif(const std::wstring& path, int width, int height,
                     const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint32_t>& palette) {
    // The stride equals the width, so frames hold one byte a pixel with no row padding.
    return Encode(path, GUID_ContainerFormatGif, width, height, GUID_WICPixelFormat8bppIndexed, frames, UINT(width),
                  MakePalette, &palette);
}

std::string OneBitBmp(int width, int height) {
    // One bit a pixel, rounded up to 32-bit words: a width of 16385 needs 513 words, 2052 bytes,
    // and a width of 0 needs none. The sum is made in 64 bits so that a width near the int limit
    // cannot overflow.
    const uint32_t row = uint32_t((int64_t(width) + 31) / 32 * 4);
    const uint32_t data = row * uint32_t(height < 0 ? -height : height);
    // File header, info header and two 4-byte palette entries: the pixels start at byte 62.
    const uint32_t offset = 14 + 40 + 8;
    return "BM" + Le(offset + data, 4) + Le(0, 4) + Le(offset, 4) + Le(40, 4) + Le(uint32_t(width), 4) +
           Le(uint32_t(height), 4) + Le(1, 2) + Le(1, 2) + Le(0, 4) + Le(data, 4) + Le(2835, 4) + Le(2835, 4) +
           Le(2, 4) + Le(0, 4) + Le(0, 4) + Le(0x00FFFFFF, 4) + std::string(data, '\0');
}

}  // namespace tstest
