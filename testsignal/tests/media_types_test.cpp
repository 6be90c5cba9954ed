#include "testsignal/media_types.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cardapi/mediasample.h"

namespace {

TEST(BufferTest, RefusedCallsChangeNothing) {
    Buffer_t b;
    ASSERT_TRUE(b.Assign("abcd", 4));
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
    ASSERT_TRUE(b.Append("abcdefghij", 10));
    EXPECT_EQ(b.m_nCapacity, 20u);
    EXPECT_EQ(b.m_nLength, 20u);
    EXPECT_EQ(std::memcmp(b.m_pData, "0123456789abcdefghij", 20), 0);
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
    r = uint32_t(60000u | (1001u << 16));
    EXPECT_EQ(r.num, 60000);
    EXPECT_EQ(r.den, 1001);
    EXPECT_DOUBLE_EQ(r.ToDouble(), 60000.0 / 1001.0);
    r.Set(0x12345, 0x10002);
    EXPECT_EQ(r.num, 0x2345);
    EXPECT_EQ(r.den, 2);
}

TEST(MediaSampleTest, InitZeroesAllButThreeFieldsAndKeepsTheUntouchedBytes) {
    alignas(MediaSample) unsigned char raw[sizeof(MediaSample)];
    std::memset(raw, 0xAB, sizeof raw);
    reinterpret_cast<MediaSample*>(raw)->Init();

    unsigned char expected[sizeof(MediaSample)] = {};
    std::memset(expected + offsetof(MediaSample, reserved1), 0xAB, 4);
    std::memset(expected + offsetof(MediaSample, reserved5), 0xAB, 4);
    const int32_t one = 1;
    for (size_t off : {offsetof(MediaSample, reserved3), offsetof(MediaSample, reserved4),
                       offsetof(MediaSample, valid_channels)})
        std::memcpy(expected + off, &one, 4);
    // Padding after the last field (32-bit layout) is not part of the record's bytes.
    size_t fields = offsetof(MediaSample, reserved6) + sizeof(MediaSample::reserved6);
    for (size_t i = 0; i < fields; ++i) EXPECT_EQ(raw[i], expected[i]) << "byte " << i;
}

}  // namespace
