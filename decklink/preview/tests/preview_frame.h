// What the preview tests draw and how they judge it: the test picture (colour bars over a luma ramp over one-pixel stripes) in each
// pixel format the helpers take, and a comparison of a picture read back from the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/tests/test_video_frame.h"

namespace dlktest {

struct YUV {
    int y, u, v;
};

// The test picture's pixel: bars in the top half, a luma ramp in the third quarter, and columns
// of alternate white and black in the last quarter.
YUV PicturePixel(long x, long y, long width, long height);
// 0xRRGGBB of a pixel by the BT.709 matrix, levels as they come.
uint32_t RgbOf(YUV pixel);

// The test picture as a frame in '2vuy', 'v210', 'BGRA' or 32 (ARGB); rowBytes 0 = the least.
struct FRAME_SHAPE {
    long width, height;
    BMDPixelFormat format;
    long rowBytes;
};
std::unique_ptr<CTestVideoFrame_t> MakePictureFrame(const FRAME_SHAPE& shape);

// A picture read from the screen, top line first, 0xRRGGBB.
struct PICTURE {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Checks that picture shows the test picture of a frame of frameWidth x frameHeight stretched
// over the picture's rectangle: the middle of each bar, points of the ramp, and (drawn at the
// frame's own size only) every pixel of a line of the stripes.
void ExpectTestPicture(const PICTURE& picture, long frameWidth, long frameHeight, int tolerance);

}  // namespace dlktest
