// FOURCC codes: the four letters in memory order, as MAKEFOURCC builds them.
#pragma once

#include <cstdint>

constexpr uint32_t ZrFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t FOURCC_UYVY = ZrFourcc('U', 'Y', 'V', 'Y');
constexpr uint32_t FOURCC_V210 = ZrFourcc('v', '2', '1', '0');
constexpr uint32_t FOURCC_YUY2 = ZrFourcc('Y', 'U', 'Y', '2');
constexpr uint32_t FOURCC_BGRA = ZrFourcc('B', 'G', 'R', 'A');
constexpr uint32_t FOURCC_ARGB = ZrFourcc('A', 'R', 'G', 'B');
constexpr uint32_t FOURCC_RGBA = ZrFourcc('R', 'G', 'B', 'A');
constexpr uint32_t FOURCC_I420 = ZrFourcc('I', '4', '2', '0');
constexpr uint32_t FOURCC_I422 = ZrFourcc('I', '4', '2', '2');
constexpr uint32_t FOURCC_NV12 = ZrFourcc('N', 'V', '1', '2');
constexpr uint32_t FOURCC_NV21 = ZrFourcc('N', 'V', '2', '1');
constexpr uint32_t FOURCC_P010 = ZrFourcc('P', '0', '1', '0');
// FFmpeg's planar 10-bit and 12-bit formats, samples in the low bits of 16-bit words:
// yuv420p10le, yuv422p10le, yuv420p12le, yuv422p12le.
constexpr uint32_t FOURCC_X010 = ZrFourcc('X', '0', '1', '0');
constexpr uint32_t FOURCC_X210 = ZrFourcc('X', '2', '1', '0');
constexpr uint32_t FOURCC_X012 = ZrFourcc('X', '0', '1', '2');
constexpr uint32_t FOURCC_X212 = ZrFourcc('X', '2', '1', '2');
// Pictures of FFmpeg's decoders that the image library takes as conversion sources: gray,
// rgb24, bgr24, bgr565le, bgr555le and yuv411p.
constexpr uint32_t FOURCC_GRAY = ZrFourcc('G', 'R', 'A', 'Y');
constexpr uint32_t FOURCC_RGB3 = ZrFourcc('R', 'G', 'B', '3');
constexpr uint32_t FOURCC_BGR3 = ZrFourcc('B', 'G', 'R', '3');
constexpr uint32_t FOURCC_R565 = ZrFourcc('R', '5', '6', '5');
constexpr uint32_t FOURCC_R555 = ZrFourcc('R', '5', '5', '5');
constexpr uint32_t FOURCC_P411 = ZrFourcc('P', '4', '1', '1');
// All bits set: a pixel format without a FOURCC.
constexpr uint32_t FOURCC_NONE = 0xFFFFFFFFu;
