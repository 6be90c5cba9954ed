/*
 * Pins down the memory rules of the plain data types that the rest of the library passes around.
 * The buffer tests follow pointer, length and capacity through calls that are refused, that fit
 * and that must grow; the frame-rate test covers the defaults and the cut to 16 bits. The sample
 * test works on raw bytes: it fills a record with a marker, runs Init on it and compares each
 * field with a hand-built image, so that a byte Init leaves alone is as visible as one it sets.
 */
#include "testsignal/media_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "cardapi/mediasample.h"

namespace {

TEST(BufferTest, RefusedCallsChangeNothing) {
    Buffer_t b;
    ASSERT_TRUE(b.Assign("abcd", 4));
    // Kept to show that a refused call neither frees nor replaces the memory: pointer, length and
    // content must all survive.
    char* base = b.m_pBase;
    EXPECT_FALSE(b.Alloc(0));
    EXPECT_FALSE(b.Assign("x", 0));
    EXPECT_FALSE(b.Assign(nullptr, 3));
    EXPECT_FALSE(b.Append(nullptr, 3));
    EXPECT_FALSE(b.Append("x", 0));
    EXPECT_EQ(b.m_pBase, base);
    EXPECT_EQ(b.m_nLength, 4u);
    EXPECT_EQ(std::memcmp(b.m_pData, "abcd", 4), 0);
}

TEST(BufferTest, ReserveKeepsContentOnlyWhenBigEnough) {
    Buffer_t b;
    ASSERT_TRUE(b.Assign("0123456789", 10));
    // Ten bytes fit, so nothing moves. Asking for 11 takes new memory of exactly that size and
    // drops the content, which sets Reserve apart from Append.
    EXPECT_TRUE(b.Reserve(10));
    EXPECT_EQ(b.m_nLength, 10u);
    EXPECT_TRUE(b.Reserve(11));
    EXPECT_EQ(b.m_nLength, 0u);
    EXPECT_EQ(b.m_nCapacity, 11u);
}

TEST(BufferTest, AppendGrowsToExactlyTheNeededSize) {
    Buffer_t b;
    ASSERT_TRUE(b.Alloc(16));
    ASSERT_TRUE(b.Append("0123456789", 10));
    EXPECT_EQ(b.m_nCapacity, 16u);
    // 10 + 10 bytes exceed the 16 allocated, so the buffer grows to 20 with the first ten bytes
    // carried over.
    ASSERT_TRUE(b.Append("abcdefghij", 10));
    EXPECT_EQ(b.m_nCapacity, 20u);
    EXPECT_EQ(b.m_nLength, 20u);
    EXPECT_EQ(std::memcmp(b.m_pData, "0123456789abcdefghij", 20), 0);
    // Reset forgets the content but keeps the memory for reuse; Free, below, gives the memory up.
    b.Reset();
    EXPECT_EQ(b.m_nLength, 0u);
    EXPECT_EQ(b.m_nCapacity, 20u);
    Buffer_t empty;
    ASSERT_TRUE(empty.Append("xyz", 3));
    EXPECT_EQ(empty.m_nCapacity, 3u);
    empty.Free();
    EXPECT_EQ(empty.m_pBase, nullptr);
    EXPECT_EQ(empty.m_nCapacity, 0u);
}

TEST(FrameRateTest, DefaultsAndPackedForm) {
    FrameRate_t r;
    EXPECT_EQ(r.num, 25);
    EXPECT_EQ(r.den, 1);
    // The numerator is in the low 16 bits and the denominator in the high 16. 60000 also shows
    // that the numerator is unsigned: a signed 16-bit field would read it as negative.
    r = uint32_t(60000u | (1001u << 16));
    EXPECT_EQ(r.num, 60000);
    EXPECT_EQ(r.den, 1001);
    EXPECT_DOUBLE_EQ(r.ToDouble(), 60000.0 / 1001.0);
    // Values over 16 bits lose their upper part: 0x12345 becomes 0x2345 and 0x10002 becomes 2.
    r.Set(0x12345, 0x10002);
    EXPECT_EQ(r.num, 0x2345);
    EXPECT_EQ(r.den, 2);
}

// The record's fields as (offset, size). Padding is not among them: the 32-bit layout has some
// (before frame_number, which is 8-aligned, and at the end), and nothing reads it.
#define SAMPLE_FIELD(f) {offsetof(MediaSample, f), sizeof(MediaSample::f)}
// A field added to MediaSample needs an entry here, or its bytes go unchecked; the size sum at the
// end of the test exposes a gap in 64-bit builds.
const std::pair<size_t, size_t> kSampleFields[] = {
    SAMPLE_FIELD(reserved0),    SAMPLE_FIELD(reserved1),   SAMPLE_FIELD(planes),    SAMPLE_FIELD(plane_bytes),
    SAMPLE_FIELD(strides),      SAMPLE_FIELD(buffer),      SAMPLE_FIELD(reserved2), SAMPLE_FIELD(data_bytes),
    SAMPLE_FIELD(frame_number), SAMPLE_FIELD(pts_start),   SAMPLE_FIELD(pts_end),   SAMPLE_FIELD(tag),
    SAMPLE_FIELD(fourcc),       SAMPLE_FIELD(frame_ref),   SAMPLE_FIELD(width),     SAMPLE_FIELD(height),
    SAMPLE_FIELD(channels),     SAMPLE_FIELD(field_order), SAMPLE_FIELD(reserved3), SAMPLE_FIELD(reserved4),
    SAMPLE_FIELD(valid_channels), SAMPLE_FIELD(reserved5), SAMPLE_FIELD(full_range), SAMPLE_FIELD(reserved6),
};
#undef SAMPLE_FIELD

TEST(MediaSampleTest, InitZeroesAllButThreeFieldsAndKeepsTheUntouchedBytes) {
    alignas(MediaSample) unsigned char raw[sizeof(MediaSample)];
    std::memset(raw, 0xAB, sizeof raw);
    reinterpret_cast<MediaSample*>(raw)->Init();

    // The expected image starts as all zeroes. The two 4-byte fields that Init skips then get the
    // 0xAB marker back, and three fields get the integer 1.
    unsigned char expected[sizeof(MediaSample)] = {};
    std::memset(expected + offsetof(MediaSample, reserved1), 0xAB, 4);
    std::memset(expected + offsetof(MediaSample, reserved5), 0xAB, 4);
    const int32_t one = 1;
    for (size_t off : {offsetof(MediaSample, reserved3), offsetof(MediaSample, reserved4),
                       offsetof(MediaSample, valid_channels)})
        std::memcpy(expected + off, &one, 4);
    size_t field_bytes = 0;
    for (const auto& field : kSampleFields) {
        field_bytes += field.second;
        for (size_t i = field.first; i < field.first + field.second; ++i)
            EXPECT_EQ(raw[i], expected[i]) << "byte " << i;
    }
    if (sizeof(void*) == 8) {
        EXPECT_EQ(field_bytes, sizeof(MediaSample)) << "the table lists every field: the 64-bit layout has no padding";
    }
}

}  // namespace
