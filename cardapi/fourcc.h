// FOURCC codes: the four letters in memory order, as MAKEFOURCC builds them.
#pragma once

#include <cstdint>

constexpr uint32_t ZrFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t FOURCC_UYVY = ZrFourcc('U', 'Y', 'V', 'Y');
constexpr uint32_t FOURCC_V210 = ZrFourcc('v', '2', '1', '0');
