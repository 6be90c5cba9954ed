// The test host's audio signal, which the host writes and the tests recompute from the
// simulated card's record: sample frame s of channel c.
#pragma once

#include <cstdint>
#include <vector>

#include "common/frame_checksum.h"

inline int16_t PlayoutSample(uint64_t s, int channel) { return int16_t((s * 7 + uint64_t(channel) * 1000 + 1) & 0xFFFF); }

// The checksum of the plane a card receives for sample frames [first, first + count) of a
// channel (all zero for a channel the host does not have).
inline uint64_t PlayoutPlaneSum(uint64_t first, int count, int channel, int channels) {
    std::vector<int16_t> plane(size_t(count), 0);
    if (channel < channels)
        for (int i = 0; i < count; ++i) plane[size_t(i)] = PlayoutSample(first + uint64_t(i), channel);
    return FrameChecksum(plane.data(), plane.size() * 2);
}
