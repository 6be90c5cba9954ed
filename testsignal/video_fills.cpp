#include "testsignal/video_fills.h"

#include <cstring>

#include "cardapi/fourcc.h"
#include "testsignal/testsignal.h"

namespace {

size_t V210LineBytes(int width) { return size_t((width + 47) / 48) * 128; }
size_t PackedBytes(int width, int height) { return size_t(width) * size_t(height) * 2; }

void V210Ones(uint8_t* dst, int width, int height) { std::memset(dst, 0xFF, V210LineBytes(width) * size_t(height)); }

// Three 10-bit values a word, 64 to 957 and again, running on across words and lines.
void V210Ramp(uint8_t* dst, int width, int height) {
    const size_t words = V210LineBytes(width) / 4 * size_t(height);
    uint32_t v = 64;
    auto next = [&v] {
        const uint32_t r = v;
        v = v == 957 ? 64 : v + 1;
        return r;
    };
    for (size_t i = 0; i < words; ++i) {
        const uint32_t a = next(), b = next(), c = next();
        const uint32_t w = a | b << 10 | c << 20;
        std::memcpy(dst + i * 4, &w, 4);
    }
}

// Line n holds the byte 1 + n mod 16.
void V210Counter(uint8_t* dst, int width, int height) {
    const size_t line = V210LineBytes(width);
    for (int n = 0; n < height; ++n) std::memset(dst + size_t(n) * line, 1 + n % 16, line);
}

void PackedOnes(uint8_t* dst, int width, int height) { std::memset(dst, 0xFF, PackedBytes(width, height)); }

// Bytes 16 to 238 and again.
void PackedRamp(uint8_t* dst, int width, int height) {
    const size_t n = PackedBytes(width, height);
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(16 + i % 223);
}

// 16-bit words 0 to 65534 and again.
void PackedCounter(uint8_t* dst, int width, int height) {
    const size_t n = PackedBytes(width, height) / 2;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t w = uint16_t(i % 65535);
        std::memcpy(dst + i * 2, &w, 2);
    }
}

struct FillRow {
    int id;
    VideoFillProc v210, packed;
};

const FillRow kFills[] = {
    {VIDEO_PATTERN_ONES, V210Ones, PackedOnes},
    {VIDEO_PATTERN_RAMP, V210Ramp, PackedRamp},
    {VIDEO_PATTERN_COUNTER, V210Counter, PackedCounter},
};

}  // namespace

bool IsVideoFillPattern(int id) {
    for (const FillRow& r : kFills)
        if (r.id == id) return true;
    return false;
}

VideoFillProc VideoFillFor(int id, uint32_t fourcc) {
    for (const FillRow& r : kFills) {
        if (r.id != id) continue;
        if (fourcc == FOURCC_V210) return r.v210;
        if (fourcc == FOURCC_UYVY || fourcc == FOURCC_YUY2) return r.packed;
    }
    return nullptr;
}
