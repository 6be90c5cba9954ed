/*
 * Turns the text form of an input signal into a SIM_SIGNAL and derives from it what a capture
 * reports and whether it delivers pictures. A known standard brings its size, scan and rate from
 * the video standard functions; a non-standard signal brings them in the text.
 */
#include "outside/cardapi_sim/sim_signal.h"

#include <cstdio>
#include <cstring>

#include "outside/cardapi_sim/sim_text.h"
#include "service/videostandard.h"

namespace {

bool IsKnownStandard(uint32_t id) {
    return id == VIDEO_STANDARD_NONE || (id >= 1 && id <= VIDEO_STANDARD_BROADCAST_LAST) ||
           id == VIDEO_STANDARD_ASI || id == VIDEO_STANDARD_800X600_P60;
}

}  // namespace

bool ParseSignal(const char* text, SIM_SIGNAL* out) {
    WORDS_t words(text);
    uint32_t v[6] = {};
    const uint32_t kMax[6] = {0xFFFFFFFFu, 65535, 65535, 1, 65535, 65535};
    // Must come before the loop, which would otherwise write beyond the six values.
    if (words.Count() != 1 && words.Count() != 6) return false;
    for (int i = 0; i < words.Count(); ++i) {
        if (!ParseNumber(words[i], kMax[i], &v[i])) return false;
    }
    // Filled apart from *out, which therefore keeps its old contents when the text is refused.
    SIM_SIGNAL s = {};
    s.standard = v[0];
    if (v[0] == VIDEO_STANDARD_NON_STANDARD) {
        // v[3] is not tested because 0 is a valid scan. "4097 1000 700 1 60 1" gives 1000 by 700,
        // progressive, at 60/1.
        if (words.Count() != 6 || v[1] == 0 || v[2] == 0 || v[4] == 0 || v[5] == 0) return false;
        s.width = v[1];
        s.height = v[2];
        s.progressive = v[3];
        s.rate_num = v[4];
        s.rate_den = v[5];
    } else {
        if (words.Count() != 1 || !IsKnownStandard(v[0])) return false;
        // No signal keeps the zeros set above.
        if (v[0] != VIDEO_STANDARD_NONE) {
            s.width = GetVideoStandardWidth(int(v[0]));
            s.height = GetVideoStandardHeight(int(v[0]));
            s.progressive = IsVideoStandardProgressive(int(v[0])) ? 1 : 0;
            s.rate_num = GetVideoStandardRateNum(int(v[0]));
            s.rate_den = GetVideoStandardRateDen(int(v[0]));
        }
    }
    *out = s;
    return true;
}

void FillVideoInfo(const SIM_SIGNAL& signal, ZRAPI_VIDEO_INFO* info) {
    std::memset(info, 0, sizeof(*info));
    info->video_standard = signal.standard;
    info->width = signal.width;
    info->height = signal.height;
    info->progressive = signal.progressive;
    // Nothing is cut off for a non-standard signal: ParseSignal limits both rate numbers to 65535.
    info->rate_num = uint16_t(signal.rate_num);
    info->rate_den = uint16_t(signal.rate_den);
    // 60000/1001 gives about 59.94; a zero denominator, as with no signal, gives 0 instead of a
    // division by zero.
    info->frame_rate = signal.rate_den ? float(double(signal.rate_num) / signal.rate_den) : 0.0f;
}

bool SignalHasPicture(const SIM_SIGNAL& signal) {
    // A non-standard signal has a rate too, so the rate test alone would not exclude it.
    return signal.standard != VIDEO_STANDARD_NONE && signal.standard != VIDEO_STANDARD_NON_STANDARD &&
           signal.standard != VIDEO_STANDARD_ASI && signal.rate_num != 0;
}
