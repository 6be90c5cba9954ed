// A 64-bit checksum of a frame's video or audio bytes, which a sender and whatever received the
// frame compare (the simulated card's send record prints it): FNV-1a 64 over the bytes as
// little-endian 64-bit words in four lanes (word i into lane i % 4), the lanes folded in order
// into one FNV-1a 64, then the 0 to 7 bytes that are left one byte at a time.
//   lane[0..3] = 0xcbf29ce484222325; for word i: lane[i % 4] = (lane[i % 4] ^ w) * 0x100000001b3;
//   h = 0xcbf29ce484222325; for each lane l: h = (h ^ l) * 0x100000001b3;
//   for each tail byte b: h = (h ^ b) * 0x100000001b3.
// The four lanes are independent multiply chains, so a pass runs at the speed of memory instead
// of one multiply's latency per word: the simulated card checksums every block it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

inline uint64_t FrameChecksum(const void* data, size_t size) {
    const uint64_t kPrime = 0x100000001b3ull;
    const uint64_t kBasis = 0xcbf29ce484222325ull;
    auto mix = [kPrime](uint64_t lane, const uint8_t* word) {
        uint64_t w;
        std::memcpy(&w, word, 8);
        return (lane ^ w) * kPrime;
    };
    // Four named lanes: kept in registers, where an array of them is kept on the stack.
    uint64_t l0 = kBasis, l1 = kBasis, l2 = kBasis, l3 = kBasis;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* const words_end = p + size / 8 * 8;
    for (; words_end - p >= 32; p += 32) {
        // Asked for 2 KB ahead: the hardware's own prefetch leaves one reader short of the
        // memory's speed. A prefetch past the end is harmless.
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + 2048));
        l0 = mix(l0, p);
        l1 = mix(l1, p + 8);
        l2 = mix(l2, p + 16);
        l3 = mix(l3, p + 24);
    }
    if (words_end - p >= 8) l0 = mix(l0, p);
    if (words_end - p >= 16) l1 = mix(l1, p + 8);
    if (words_end - p >= 24) l2 = mix(l2, p + 16);
    p = words_end;
    uint64_t h = kBasis;
    for (uint64_t lane : {l0, l1, l2, l3}) h = (h ^ lane) * kPrime;
    for (size_t k = 0; k < size % 8; ++k) h = (h ^ p[k]) * kPrime;
    return h;
}
