// A copy for the engine's own pictures, which the card takes only many frames later: its
// stores go past the caches (no read of the destination first, no eviction of what the other
// threads work on). Same result as memcpy for any size and alignment.
#pragma once

#include <cstddef>
#include <cstdint>

void StreamCopy(uint8_t* dst, const uint8_t* src, size_t size);
