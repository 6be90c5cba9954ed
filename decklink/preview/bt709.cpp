/*
 * Converts one pixel to an opaque colour, clamping each channel separately.
 */
#include "decklink/preview/bt709.h"

namespace bt709 {
namespace {

DWORD Channel(double value) {
    if (value <= 0.0) return 0;
    if (value >= 1.0) return 255;
    // Adding 0.5 rounds to nearest: 0.5 gives 128.
    return DWORD(value * 255.0 + 0.5);
}

}  // namespace

DWORD ToArgb(double y, double u, double v) {
    u -= 0.5;
    v -= 0.5;
    return 0xFF000000u | Channel(y + kRv * v) << 16 | Channel(y + kGu * u + kGv * v) << 8 | Channel(y + kBu * u);
}

}  // namespace bt709
