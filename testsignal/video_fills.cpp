#include "testsignal/video_fills.h"

#include <cstring>

#include "cardapi/fourcc.h"
#include "testsignal/testsignal.h"

namespace {

size_t V210LineBytes(int width) { return size_t((width + 47) / 48) * 128; }
size_t V210Bytes(int width, int height) { return V210LineBytes(width) * size_t(height); }
size_t PackedBytes(int width, int height) { return size_t(width) * size_t(height) * 2; }

// Repeats the first `period` bytes of dst (already written) through `total` bytes, by copies
// that double: a fill costs about one memcpy of the frame.
void RepeatPeriod(uint8_t* dst, size_t period, size_t total) {
    for (size_t filled = period; filled < total;) {
        const size_t n = filled < total - filled ? filled : total - filled;
        std::memcpy(dst + filled, dst, n);
        filled += n;
    }
}

void V210Ones(uint8_t* dst, int width, int height) { std::memset(dst, 0xFF, V210Bytes(width, height)); }

// Three 10-bit values a word, 64 to 957 and again, running on across words and lines: the
// 894 values fill 298 words exactly, so the frame repeats every 1192 bytes.
void V210Ramp(uint8_t* dst, int width, int height) {
    const size_t total = V210Bytes(width, height), period = 298 * 4;
    uint8_t one[period];
    for (uint32_t i = 0, v = 64; i < 298; ++i, v += 3) {
        const uint32_t w = v | (v + 1) << 10 | (v + 2) << 20;
        std::memcpy(one + i * 4, &w, 4);
    }
    std::memcpy(dst, one, total < period ? total : period);
    RepeatPeriod(dst, period, total);
}

// Line n holds the byte 1 + n mod 16.
void V210Counter(uint8_t* dst, int width, int height) {
    const size_t line = V210LineBytes(width);
    for (int n = 0; n < height; ++n) std::memset(dst + size_t(n) * line, 1 + n % 16, line);
}

void PackedOnes(uint8_t* dst, int width, int height) { std::memset(dst, 0xFF, PackedBytes(width, height)); }

// Bytes 16 to 238 and again.
void PackedRamp(uint8_t* dst, int width, int height) {
    const size_t total = PackedBytes(width, height), period = 238 - 16 + 1;
    for (size_t i = 0; i < period && i < total; ++i) dst[i] = uint8_t(16 + i);
    RepeatPeriod(dst, period, total);
}

// 16-bit words 0 to 65534 and again.
void PackedCounter(uint8_t* dst, int width, int height) {
    const size_t total = PackedBytes(width, height), period = 65535 * 2;
    for (size_t i = 0; i < 65535 && i * 2 < total; ++i) {
        const uint16_t w = uint16_t(i);
        std::memcpy(dst + i * 2, &w, 2);
    }
    RepeatPeriod(dst, period, total);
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
