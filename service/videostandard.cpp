/*
 * Looks up a video standard by id and derives the sizes of a frame and its audio from that row.
 * Every lookup goes through Props, which falls back to kUnknown, so callers never meet a null row.
 */
#include "service/videostandard.h"

#include "common/videostandards.h"

namespace {

// An id outside the table: size 0, rate 0/1.
const VIDEO_STANDARD_ROW kUnknown = {0, L"", 0, 0, 0, 1, true};

const VIDEO_STANDARD_ROW& Props(int id) {
    const VIDEO_STANDARD_ROW* row = FindVideoStandard(id);
    return row ? *row : kUnknown;
}

const int32_t kLargeFrameBytes = 0x3C00000;
const int32_t kMinAudioAreaBytes = 0x24000;
const int32_t kBlockAlign = 4096;

}  // namespace

int GetVideoStandardWidth(int id) { return Props(id).width; }
int GetVideoStandardHeight(int id) { return Props(id).height; }
int GetVideoStandardRateNum(int id) { return Props(id).rate_num; }
int GetVideoStandardRateDen(int id) { return Props(id).rate_den; }
bool IsVideoStandardProgressive(int id) { return Props(id).progressive; }

int FillFrameLayout(FRAME_LAYOUT* layout, int id, int bits) {
    const VIDEO_STANDARD_ROW& p = Props(id);
    layout->video_standard = id;
    layout->width = p.width;
    layout->height = p.height;
    layout->rate_num = p.rate_num;
    layout->rate_den = p.rate_den;
    layout->interlaced = p.progressive ? 0 : 1;
    layout->video_sample_bits = bits;
    // v210 packs 48 pixels into 128 bytes; UYVY takes 2 bytes a pixel.
    layout->line_bytes = bits == 10 ? (p.width + 47) / 48 * 128 : p.width * 2;
    layout->frame_bytes = layout->line_bytes * p.height;
    layout->large_frame = layout->frame_bytes > kLargeFrameBytes ? 1 : 0;
    int samples = 0;
    // Rates with a denominator other than 1 get one more sample for the lost fraction: 30000/1001
    // gives 1601 + 1, and the spare below makes 1603. Multiplying before dividing keeps the
    // precision.
    if (p.rate_num != 0) samples = p.rate_den == 1 ? 48000 / p.rate_num : 48000 * p.rate_den / p.rate_num + 1;
    layout->audio_samples = samples + 1;
    int32_t audio_area = layout->audio_samples * 16 + 4096;
    if (audio_area < kMinAudioAreaBytes) audio_area = kMinAudioAreaBytes;
    // Rounds up to a whole unit: 699,840 + 147,456 = 847,296 becomes 207 * 4096 = 847,872.
    layout->block_bytes = (layout->frame_bytes + audio_area + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    return 1;
}
