/*
 * Generates test pictures and sound. A bar line is first laid out as 10-bit components, then
 * packed as v210 or 8-bit UYVY and copied to every other line of the frame. The stamp overwrites
 * the start of the first line, so it has to follow the bars.
 */
#include "outside/cardapi_sim/sim_picture.h"

#include <cstring>
#include <vector>

#include "outside/cardapi_sim/simcard_share.h"

namespace {

struct YCBCR {
    uint16_t y, cb, cr;  // 10-bit values
};

// White, yellow, cyan, green, magenta, red, blue, black at 75%.
const YCBCR kBars[8] = {
    {721, 512, 512}, {674, 176, 543}, {581, 589, 176}, {534, 253, 207},
    {251, 771, 817}, {204, 435, 848}, {111, 848, 481}, {64, 512, 512},
};

// The components of one line in UYVY order (Cb Y Cr Y per pixel pair).
void LineComponents(int width, uint16_t* out) {
    for (int x = 0; x + 1 < width; x += 2) {
        // At width 1920 a bar is 240 pixels: x = 238 gives bar 0, x = 240 bar 1. Both pixels of a
        // pair take the same bar.
        const YCBCR& c = kBars[x * 8 / width];
        uint16_t* p = out + x * 2;
        p[0] = c.cb;
        p[1] = c.y;
        p[2] = c.cr;
        p[3] = c.y;
    }
}

void PackUyvy(const uint16_t* components, int count, uint8_t* line) {
    for (int i = 0; i < count; ++i) line[i] = uint8_t(components[i] >> 2);
}

// Three 10-bit components to a little-endian 32-bit word, 48 pixels to 128 bytes.
void PackV210(const uint16_t* components, int count, uint8_t* line) {
    for (int i = 0; i < count; i += 3) {
        uint32_t w = 0;
        // The first word of a white bar holds 512, 721 and 512, which makes 0x200B4600. A last
        // word with fewer components keeps zero bits.
        for (int k = 0; k < 3 && i + k < count; ++k) w |= uint32_t(components[i + k]) << (10 * k);
        std::memcpy(line + i / 3 * 4, &w, 4);
    }
}

}  // namespace

void FillColourBars(uint8_t* frame, const FRAME_LAYOUT& layout) {
    const int components = layout.width / 2 * 4;
    std::vector<uint16_t> values(size_t(components) + 3, 0);
    LineComponents(layout.width, values.data());
    uint8_t* first = frame;
    // Clears what packing leaves of line_bytes: in v210, 1280 pixels fill 854 words, 3416 bytes.
    std::memset(first, 0, size_t(layout.line_bytes));
    if (layout.video_sample_bits == 10) {
        PackV210(values.data(), components, first);
    } else {
        PackUyvy(values.data(), components, first);
    }
    for (int y = 1; y < layout.height; ++y) std::memcpy(frame + size_t(y) * layout.line_bytes, first, layout.line_bytes);
}

void StampFrameCounter(uint8_t* frame, uint64_t counter) {
    // Lets a reader recognise a valid stamp: counter 5 goes with 0xFFFFFFFFFFFFFFFA.
    uint64_t check = ~counter;
    std::memcpy(frame, &counter, 8);
    std::memcpy(frame + 8, &check, 8);
}

void FillTone(uint8_t* block, uint32_t samples, uint64_t first) {
    for (uint32_t i = 0; i < samples; ++i) {
        // Indexed from the absolute sample number, so a block starting at 800 continues one of 800
        // samples from 0 without a jump.
        int16_t lr[2] = {SimCardToneSample(first + i, 0), SimCardToneSample(first + i, 1)};
        std::memcpy(block + size_t(i) * 4, lr, 4);
    }
}
