#include "common/frame_checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every byte counts wherever it stands: in a lane's word, in the one to three words left after
// the last whole group of four, or in the tail of fewer than eight bytes.
TEST(FrameChecksumTest, AChangeOfAnyByteAtAnySizeChangesTheSum) {
    for (size_t size = 1; size <= 72; ++size) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 37 + 11);
        const uint64_t sum = FrameChecksum(bytes.data(), size);
        for (size_t i = 0; i < size; ++i) {
            bytes[i] ^= 0x40;
            EXPECT_NE(FrameChecksum(bytes.data(), size), sum) << "size " << size << ", byte " << i;
            bytes[i] ^= 0x40;
        }
    }
}

// The order of the words counts, within a lane and across lanes.
TEST(FrameChecksumTest, WordsThatTradePlacesChangeTheSum) {
    std::vector<uint64_t> words(16);
    for (size_t i = 0; i < words.size(); ++i) words[i] = 0x0101010101010101ull * (i + 1);
    const uint64_t sum = FrameChecksum(words.data(), words.size() * 8);
    for (size_t other : {1, 4}) {
        std::vector<uint64_t> traded = words;
        std::swap(traded[0], traded[other]);
        EXPECT_NE(FrameChecksum(traded.data(), traded.size() * 8), sum) << "word 0 and word " << other;
    }
}

}  // namespace
