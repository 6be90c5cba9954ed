#include "service/videostandard.h"

namespace {

struct VIDEO_STANDARD_PROPS {
    int width;
    int height;
    int rate_num;
    int rate_den;
    bool progressive;
};

// Broadcast standards 1 to 70; an interlaced standard gives its frame rate.
const VIDEO_STANDARD_PROPS kBroadcast[] = {
    {720, 486, 30000, 1001, false},  // 1
    {720, 576, 25, 1, false},  // 2
    {1024, 768, 50, 1, true},  // 3
    {1024, 768, 60, 1, true},  // 4
    {1024, 768, 70, 1, true},  // 5
    {1024, 768, 75, 1, true},  // 6
    {1280, 720, 24000, 1001, true},  // 7
    {1280, 720, 24, 1, true},  // 8
    {1280, 720, 25, 1, true},  // 9
    {1280, 720, 30000, 1001, true},  // 10
    {1280, 720, 30, 1, true},  // 11
    {1280, 720, 50, 1, true},  // 12
    {1280, 720, 60000, 1001, true},  // 13
    {1280, 720, 60, 1, true},  // 14
    {1920, 1035, 30000, 1001, false},  // 15
    {1920, 1035, 30, 1, false},  // 16
    {1920, 1080, 25, 1, false},  // 17
    {1920, 1080, 30000, 1001, false},  // 18
    {1920, 1080, 30, 1, false},  // 19
    {1920, 1080, 25, 1, false},  // 20
    {1920, 1080, 30000, 1001, false},  // 21
    {1920, 1080, 30, 1, false},  // 22
    {1920, 1080, 24000, 1001, true},  // 23
    {1920, 1080, 24, 1, true},  // 24
    {1920, 1080, 25, 1, true},  // 25
    {1920, 1080, 30000, 1001, true},  // 26
    {1920, 1080, 30, 1, true},  // 27
    {1920, 1080, 50, 1, true},  // 28
    {1920, 1080, 60000, 1001, true},  // 29
    {1920, 1080, 60, 1, true},  // 30
    {2048, 1080, 24000, 1001, true},  // 31
    {2048, 1080, 24, 1, true},  // 32
    {2048, 1080, 25, 1, true},  // 33
    {2048, 1080, 30000, 1001, true},  // 34
    {2048, 1080, 30, 1, true},  // 35
    {2048, 1080, 50, 1, true},  // 36
    {2048, 1080, 60000, 1001, true},  // 37
    {2048, 1080, 60, 1, true},  // 38
    {3840, 2160, 24000, 1001, true},  // 39
    {3840, 2160, 24, 1, true},  // 40
    {3840, 2160, 25, 1, true},  // 41
    {3840, 2160, 30000, 1001, true},  // 42
    {3840, 2160, 30, 1, true},  // 43
    {3840, 2160, 50, 1, true},  // 44
    {3840, 2160, 60000, 1001, true},  // 45
    {3840, 2160, 60, 1, true},  // 46
    {4096, 2160, 24000, 1001, true},  // 47
    {4096, 2160, 24, 1, true},  // 48
    {4096, 2160, 25, 1, true},  // 49
    {4096, 2160, 30000, 1001, true},  // 50
    {4096, 2160, 30, 1, true},  // 51
    {4096, 2160, 50, 1, true},  // 52
    {4096, 2160, 60000, 1001, true},  // 53
    {4096, 2160, 60, 1, true},  // 54
    {7680, 4320, 24000, 1001, true},  // 55
    {7680, 4320, 24, 1, true},  // 56
    {7680, 4320, 25, 1, true},  // 57
    {7680, 4320, 30000, 1001, true},  // 58
    {7680, 4320, 30, 1, true},  // 59
    {7680, 4320, 50, 1, true},  // 60
    {7680, 4320, 60000, 1001, true},  // 61
    {7680, 4320, 60, 1, true},  // 62
    {8192, 4320, 24000, 1001, true},  // 63
    {8192, 4320, 24, 1, true},  // 64
    {8192, 4320, 25, 1, true},  // 65
    {8192, 4320, 30000, 1001, true},  // 66
    {8192, 4320, 30, 1, true},  // 67
    {8192, 4320, 50, 1, true},  // 68
    {8192, 4320, 60000, 1001, true},  // 69
    {8192, 4320, 60, 1, true},  // 70
};

struct SPECIAL_STANDARD {
    int id;
    VIDEO_STANDARD_PROPS props;
};

const SPECIAL_STANDARD kSpecial[] = {
    {4096, {720, 576, 25, 1, true}},   // ASI
    {4097, {0, 0, 0, 1, true}},        // Non Standard
    {4098, {800, 600, 60, 1, true}},   // 800x600 P60
};

const VIDEO_STANDARD_PROPS kUnknown = {0, 0, 0, 1, true};

const VIDEO_STANDARD_PROPS& Props(int id) {
    if (id >= 1 && id <= int(sizeof(kBroadcast) / sizeof(kBroadcast[0]))) return kBroadcast[id - 1];
    for (const SPECIAL_STANDARD& s : kSpecial) {
        if (s.id == id) return s.props;
    }
    return kUnknown;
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
    const VIDEO_STANDARD_PROPS& p = Props(id);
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
    if (p.rate_num != 0) samples = p.rate_den == 1 ? 48000 / p.rate_num : 48000 * p.rate_den / p.rate_num + 1;
    layout->audio_samples = samples + 1;
    int32_t audio_area = layout->audio_samples * 16 + 4096;
    if (audio_area < kMinAudioAreaBytes) audio_area = kMinAudioAreaBytes;
    layout->block_bytes = (layout->frame_bytes + audio_area + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    return 1;
}
