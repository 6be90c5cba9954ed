// screen_grab.exe FILE.png: writes the whole screen of the Wine desktop as a PNG (through
// GDI+), for the demo and for looking at what a test drew. Exit code 0 when written.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <vector>

namespace {

bool PngEncoder(CLSID* clsid) {
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    // Sized by bytes, not by count times the struct size, because GDI+ puts the strings that the
    // structs point to, MimeType among them, in the same block.
    std::vector<BYTE> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (lstrcmpW(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// Copies the screen into a memory bitmap and saves that. The GDI+ objects live and die inside this
// function, so none is left when wmain shuts GDI+ down.
int Grab(const wchar_t* file) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    // GDI+ must not be given a bitmap that is still selected into a device context, so the old one
    // goes back before the image is made.
    SelectObject(mem, old);
    // Stays 1 when no PNG encoder is found, and the GDI objects are still released below.
    int status = 1;
    CLSID png;
    if (PngEncoder(&png)) {
        Gdiplus::Bitmap image(bitmap, nullptr);
        status = image.Save(file, &png, nullptr) == Gdiplus::Ok ? 0 : 1;
    }
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
    int status = Grab(argv[1]);
    Gdiplus::GdiplusShutdown(token);
    return status;
}
