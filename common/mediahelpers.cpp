/*
 * Stateless integer and floating-point arithmetic for audio, timecode and picture geometry; the
 * calls do not depend on each other, and integer divisions round toward zero.
 */
#include "common/mediahelpers.h"

#include "cardapi/fourcc.h"

namespace {
// One round adds up to 8008 samples, exactly 48000 * 5 * 1001 / 30000; the 60000 row adds up to
// 4004.
const int kCadence30000[5] = {1602, 1601, 1602, 1601, 1602};
const int kCadence60000[5] = {801, 801, 800, 801, 801};
}  // namespace

int GetAudioSamplesPerFrame(uint64_t frame_index, int rate_num, int rate_den) {
    switch (rate_num) {
    case 24000:
        return rate_den * 2;
    case 30000:
        return kCadence30000[frame_index % 5];
    case 60000:
        return kCadence60000[frame_index % 5];
    case 0:
        return 0;
    default:
        return 48000 / rate_num;
    }
}

int FramesToTimecode(uint64_t frames, int* hours, int* minutes, int* seconds, int* frame, double fps) {
    double x = fps > 0 ? double(frames) / fps : 0.0;
    // Whole seconds come off first and the rest is rounded to a frame: 90 frames at 25 fps are 3.6
    // s, so second 3, frame 15.
    int s = int(x);
    *hours = s / 3600;
    *minutes = (s - *hours * 3600) / 60;
    *seconds = s % 60;
    *frame = int((x - s) * fps + 0.5);
    return 1;
}

void AlignLineWidth(int* width, uint32_t fourcc) {
    if (fourcc == FOURCC_V210) {
        *width = *width < 48 ? 48 : *width / 48 * 48;
    } else if (fourcc == FOURCC_UYVY) {
        *width &= ~1;
    }
}

void FitAspectRect(int left, int top, int right, int bottom, int aspect_width, int aspect_height, RECT* out) {
    int w = right - left, h = bottom - top;
    if (aspect_width <= 0 || aspect_height <= 0) {
        *out = RECT{left, top, right, bottom};
        return;
    }
    int fit_height = w * aspect_height / aspect_width;
    // Full width is tried first. For 16:9, a 400x400 area gives height 225 from y 87; a 400x200
    // area is too low, so width 355 from x 22.
    if (h < fit_height) {
        int fit_width = aspect_width * h / aspect_height;
        int x = left + (w - fit_width) / 2;
        *out = RECT{x, top, x + fit_width, bottom};
    } else {
        int y = top + (h - fit_height) / 2;
        *out = RECT{left, y, right, y + fit_height};
    }
}
