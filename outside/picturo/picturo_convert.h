// Conversion and scaling between any two pictures of the handled formats.
#pragma once

#include <cstdint>

#include "outside/picturo/picturo_format.h"

namespace picturo {

// Converts src into dst, scaling to dst's size; `flip` turns the picture upside down.
// Source and destination must not overlap. Result 0 or PICTURO_E_MEMORY.
int32_t ConvertPicture(const Picture& src, const Picture& dst, bool flip);

}  // namespace picturo
