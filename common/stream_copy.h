// A copy of a picture that this thread does not read again (the output engine's own frames,
// which the card takes many frames later; the shared block that the service reads): its stores
// go past the caches, with no read of the destination first and no eviction of what the other
// threads work on. Same result as memcpy for any size and alignment.
#pragma once

#include <cstddef>
#include <cstdint>

void StreamCopy(uint8_t* dst, const uint8_t* src, size_t size);
