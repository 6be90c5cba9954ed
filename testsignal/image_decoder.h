// Still-image decoding through Windows Imaging Component.
#pragma once

#include <cstdint>

class IImageDecoder {
public:
    virtual int Release() = 0;
    // Decodes frame 0 of the file; mode 1: 32bpp BGRA, 2: 32bpp RGBA, below 1: the file's
    // 32bpp BGRA or 24bpp BGR as it is, else converted to one of them. 1, or -1 on failure.
    virtual int Load(const wchar_t* path, int, int, int mode) = 0;
    // 0 when nothing is loaded; else fills the outputs that are not NULL; 1.
    virtual int GetInfo(int* width, int* stride, int* height, uint16_t* bitsPerPixel) = 0;
    virtual int GetFrameCount() = 0;
    virtual int Query(void*) = 0;
    // The pixels of frame index (another frame of the same size is decoded and made current).
    virtual int GetFrameData(uint32_t index, uint8_t** data) = 0;
    virtual int ReleaseFrameData() = 0;
    virtual int Close() = 0;

protected:
    virtual ~IImageDecoder() = default;
};

// NULL when memory runs out.
IImageDecoder* CreateImageDecoder();
