// BT.709 Y'CbCr to R'G'B' with the levels as they come (no 16-235 expansion), shared by the
// OpenGL shader and the Direct3D 9 helper's own conversion: R = Y + Rv V, G = Y + Gu U + Gv V,
// B = Y + Bu U, with U and V centred on 0.
#pragma once

#include <windows.h>

namespace bt709 {

constexpr double kRv = 1.5748;
constexpr double kGu = -0.18732427;
constexpr double kGv = -0.46812427;
constexpr double kBu = 1.8556;

// y, u, v as stored (0..1, chroma centred on 0.5); 0xFFRRGGBB.
DWORD ToArgb(double y, double u, double v);

}  // namespace bt709
