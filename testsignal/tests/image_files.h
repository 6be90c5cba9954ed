// Still-image files for the tests, written through the WIC encoders, and BMP headers by hand.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tstest {

// An opaque BGRA picture, 4 bytes a pixel, rows top to bottom.
struct BGRA_PICTURE {
    int width, height;
    std::vector<uint8_t> pixels;
};

// Smooth ramps of blue across and green down, with a red checkerboard of 8-pixel squares
// when `squares` is set.
BGRA_PICTURE Ramps(int width, int height, bool squares);

// Writes the picture as 24bpp BGR through the encoder of `container` (GUID_ContainerFormatBmp,
// Png, Jpeg); false when an encoder step fails.
bool WriteImage(const std::wstring& path, const GUID& container, const BGRA_PICTURE& picture);
// A 256-colour GIF of one or more frames: each pixel an index into `palette` (0xAARRGGBB).
bool WriteIndexedGif(const std::wstring& path, int width, int height, const std::vector<std::vector<uint8_t>>& frames,
                     const std::vector<uint32_t>& palette);
// A 1bpp BMP file of the given header size with all its (blank) rows.
std::string OneBitBmp(int width, int height);

}  // namespace tstest
