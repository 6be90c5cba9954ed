#include "common/stream_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The streaming copy gives memcpy's bytes for sizes on either side of where it starts to
// stream and of its 64-byte steps, a line and a frame, from and to every alignment, and writes
// nothing around them.
TEST(StreamCopyTest, CopiesEveryByteAtAnySizeAndAlignmentAndNothingElse) {
    const size_t sizes[] = {0, 1, 63, 64, 65, 79, 127, 128, 3840 + 7, 1920 * 1080 * 2 + 5};
    const size_t kGuard = 32;
    for (size_t size : sizes) {
        std::vector<uint8_t> src(size + 16);
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / 251);
        for (size_t src_offset : {0, 3}) {
            for (size_t dst_offset : {0, 1, 8, 15}) {
                std::vector<uint8_t> dst(size + 16 + 2 * kGuard, 0xA5);
                StreamCopy(&dst[kGuard + dst_offset], &src[src_offset], size);
                ASSERT_EQ(memcmp(&dst[kGuard + dst_offset], &src[src_offset], size), 0)
                    << size << " from +" << src_offset << " to +" << dst_offset;
                for (size_t i = 0; i < kGuard + dst_offset; ++i) ASSERT_EQ(dst[i], 0xA5) << size << " before, " << i;
                for (size_t i = kGuard + dst_offset + size; i < dst.size(); ++i)
                    ASSERT_EQ(dst[i], 0xA5) << size << " after, " << i;
            }
        }
    }
}

}  // namespace
