// A 64-bit checksum of a frame's video or audio bytes, which a sender and whatever received the
// frame compare (the simulated card's send record prints it): FNV-1a 64 taken over the bytes as
// little-endian 64-bit words, then over the 0 to 7 bytes that are left one byte at a time.
//   h = 0xcbf29ce484222325; for each word w: h = (h ^ w) * 0x100000001b3;
//   for each tail byte b: h = (h ^ b) * 0x100000001b3.
// Words instead of bytes keep it fast enough for 2160-line frames at 60 frames a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint64_t FrameChecksum(const void* data, size_t size) {
    const uint64_t kPrime = 0x100000001b3ull;
    uint64_t h = 0xcbf29ce484222325ull;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t words = size / 8;
    for (size_t i = 0; i < words; ++i, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kPrime;
    }
    for (size_t i = 0; i < size % 8; ++i) h = (h ^ p[i]) * kPrime;
    return h;
}
