/*
 * Draws a synthetic video frame and checks a picture read from the screen against the same
 * formula. PicturePixel feeds both sides: MakePictureFrame encodes it line by line into the
 * requested pixel format, and ExpectTestPicture converts it with RgbOf and compares sampled
 * points. A change to the pattern therefore reaches the drawing and the check together.
 */
#include "decklink/preview/tests/preview_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dlktest {
namespace {

// 75% bars: white, yellow, cyan, green, magenta, red, blue, black.
const YUV kBars[] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                     {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
const long kBarCount = 8;

int Channel(double value) { return int(std::lround(std::min(1.0, std::max(0.0, value)) * 255.0)); }

int Component(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

void Put(BYTE* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = BYTE(word >> (8 * i));
}

// Chroma comes from the even pixel of each pair, which loses nothing because PicturePixel gives
// both pixels the same chroma. An odd last column is not written: width 1921 yields 960 pairs,
// 3840 bytes in the 8-bit format.
void FillYuvLine(const FRAME_SHAPE& shape, long y, BYTE* line) {
    std::vector<int> components;  // Cb Y Cr Y ... of the line
    for (long x = 0; x + 1 < shape.width; x += 2) {
        const YUV even = PicturePixel(x, y, shape.width, shape.height);
        const YUV odd = PicturePixel(x + 1, y, shape.width, shape.height);
        components.insert(components.end(), {even.u, even.y, even.v, odd.y});
    }
    if (shape.format == bmdFormat8BitYUV) {
        for (size_t i = 0; i < components.size(); ++i) line[i] = BYTE(components[i]);
        return;
    }
    for (size_t i = 0; i < components.size(); i += 3) {  // v210: three 10-bit values to a word
        uint32_t word = 0;
        // The shift by 2 scales an 8-bit level to 10 bits, 180 to 720, and the fields start at
        // bits 0, 10 and 20. A last word with fewer than three values keeps zeros in the rest.
        for (size_t k = 0; k < 3 && i + k < components.size(); ++k) word |= uint32_t(components[i + k]) << (2 + 10 * k);
        Put(line + i / 3 * 4, word);
    }
}

void FillRgbLine(const FRAME_SHAPE& shape, long y, BYTE* line) {
    for (long x = 0; x < shape.width; ++x) {
        const uint32_t rgb = RgbOf(PicturePixel(x, y, shape.width, shape.height));
        // 'BGRA' is B, G, R, A in memory; ARGB is A, R, G, B.
        const uint32_t word = shape.format == bmdFormat8BitBGRA ? (rgb | 0xFF000000u)
                                                                : (_byteswap_ulong(rgb) | 0xFFu);
        Put(line + x * 4, word);
    }
}

long LeastRowBytes(const FRAME_SHAPE& shape) {
    switch (shape.format) {
        case bmdFormat8BitYUV: return shape.width * 2;
        // Rows come in blocks of 48 pixels and 128 bytes: 320 pixels need 7 blocks, 896 bytes.
        case bmdFormat10BitYUV: return (shape.width + 47) / 48 * 128;
        default: return shape.width * 4;
    }
}

}  // namespace

YUV PicturePixel(long x, long y, long width, long height) {
    // Rounding down to an even x keeps a bar's edge from splitting a chroma pair.
    const long pair = x & ~1L;
    if (y < height / 2) return kBars[std::min(kBarCount - 1, pair * kBarCount / width)];
    if (y < height * 3 / 4) return {16 + int(219 * x / std::max(1L, width - 1)), 128, 128};
    return {x % 2 ? 16 : 235, 128, 128};
}

uint32_t RgbOf(YUV pixel) {
    // Neutral chroma 128 lies half a step above the zero point of 127.5, so the white bar (180,
    // 128, 128) gives 0xB5B4B5, not an exact grey.
    const double y = pixel.y / 255.0, u = pixel.u / 255.0 - 0.5, v = pixel.v / 255.0 - 0.5;
    return uint32_t(Channel(y + 1.5748 * v)) << 16 | uint32_t(Channel(y - 0.18732427 * u - 0.46812427 * v)) << 8 |
           uint32_t(Channel(y + 1.8556 * u));
}

std::unique_ptr<CTestVideoFrame_t> MakePictureFrame(const FRAME_SHAPE& shape) {
    // The fillers do not check the row length, so a rowBytes other than 0 must have room for every
    // byte they write.
    const long rowBytes = shape.rowBytes ? shape.rowBytes : LeastRowBytes(shape);
    std::unique_ptr<CTestVideoFrame_t> frame(new CTestVideoFrame_t(shape.width, shape.height, rowBytes, shape.format));
    const bool yuv = shape.format == bmdFormat8BitYUV || shape.format == bmdFormat10BitYUV;
    for (long y = 0; y < shape.height; ++y) (yuv ? FillYuvLine : FillRgbLine)(shape, y, frame->Line(y));
    return frame;
}

void ExpectTestPicture(const PICTURE& picture, long frameWidth, long frameHeight, int tolerance) {
    struct POINT_F {
        double x, y;
    };
    std::vector<POINT_F> points;
    for (long i = 0; i < kBarCount; ++i) points.push_back({(i + 0.5) * frameWidth / kBarCount, frameHeight / 4.0});
    for (long i = 0; i < 8; ++i) points.push_back({(i + 0.5) * frameWidth / 8, frameHeight * 5 / 8.0});
    // Only at the frame's own size does each one-pixel stripe have a screen pixel to itself. Two
    // columns at either edge are left out.
    if (picture.width == frameWidth && picture.height == frameHeight)
        for (long x = 2; x + 2 < frameWidth; ++x) points.push_back({x + 0.5, frameHeight * 7 / 8.0});
    int failures = 0;
    for (const POINT_F& p : points) {
        const int wx = int(p.x * picture.width / frameWidth);
        const int wy = int(p.y * picture.height / frameHeight);
        const uint32_t expected = RgbOf(PicturePixel(long(p.x), long(p.y), frameWidth, frameHeight));
        const uint32_t got = picture.At(wx, wy);
        bool within = true;
        for (int shift : {0, 8, 16})
            within &= std::abs(Component(got, shift) - Component(expected, shift)) <= tolerance;
        // Every mismatch counts, but only the first eight are printed.
        if (!within && ++failures <= 8)
            ADD_FAILURE() << "at (" << wx << ", " << wy << ") of " << picture.width << "x" << picture.height
                          << std::hex << ": 0x" << got << ", expected 0x" << expected;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace dlktest
