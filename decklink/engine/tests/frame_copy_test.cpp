#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decklink/modes/display_mode_table.h"
#include "decklink/engine/frame_copy.h"
#include "decklink/engine/tests/throwing_picturo.h"

namespace {

class FrameCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillFrameLayout(&m_layout, int(DisplayModeStandard(bmdModeHD1080p25)), 8);
        m_dst.assign(size_t(m_layout.block_bytes), 0x11);
        m_picturo = Picturo2_CreateInstance();
        ASSERT_NE(m_picturo, nullptr);
    }
    void TearDown() override { m_picturo->Release(); }
    // Luma of the destination's pixel x on line y (UYVY: U Y V Y).
    int Luma(int x, int y) const { return m_dst[size_t(y) * m_layout.line_bytes + size_t(x) * 2 + 1]; }

    FRAME_LAYOUT m_layout;
    std::vector<uint8_t> m_dst;
    IPicturo2* m_picturo = nullptr;
};

// A picture of the output's size and format is copied line by line, whatever its row bytes,
// in either direction.
TEST_F(FrameCopyTest, ThePicturesOwnFormatAndSizeIsCopiedLineByLine) {
    const int rows[] = {3840, 3840 + 64};
    for (int row_bytes : rows) {
        for (bool flip : {false, true}) {
            std::vector<uint8_t> src(size_t(row_bytes) * 1080, 0xEE);
            for (int y = 0; y < 1080; ++y) memset(&src[size_t(y) * row_bytes], y & 0xFF, 3840);
            PICTURE_SOURCE picture = {src.data(), bmdFormat8BitYUV, row_bytes, 1920, 1080};
            ASSERT_EQ(CopyPicture(m_picturo, m_layout, bmdFormat8BitYUV, picture, m_dst.data(), flip), S_OK);
            for (int y : {0, 1, 539, 1079}) {
                uint8_t expected = uint8_t((flip ? 1079 - y : y) & 0xFF);
                EXPECT_EQ(m_dst[size_t(y) * 3840], expected) << row_bytes << " " << flip << " line " << y;
                EXPECT_EQ(m_dst[size_t(y) * 3840 + 3839], expected);
            }
            EXPECT_EQ(m_dst[size_t(m_layout.frame_bytes)], 0x11) << "nothing written past the picture";
        }
    }
}

// A BGRA picture of 1280 x 720 becomes 1920 x 1080 UYVY: white above black, limited range,
// turned over when flipped.
TEST_F(FrameCopyTest, AnotherFormatAndSizeIsConvertedAndScaledByTheImageLibrary) {
    std::vector<uint8_t> src(size_t(5120) * 720, 0);
    for (int y = 0; y < 360; ++y) memset(&src[size_t(y) * 5120], 0xFF, 5120);
    for (size_t i = 3; i < src.size(); i += 4) src[i] = 0xFF;
    PICTURE_SOURCE picture = {src.data(), bmdFormat8BitBGRA, 5120, 1280, 720};
    for (bool flip : {false, true}) {
        ASSERT_EQ(CopyPicture(m_picturo, m_layout, bmdFormat8BitYUV, picture, m_dst.data(), flip), S_OK);
        int top = flip ? 16 : 235, bottom = flip ? 235 : 16;
        for (int x : {0, 960, 1919}) {
            EXPECT_EQ(Luma(x, 100), top) << flip << " x " << x;
            EXPECT_EQ(Luma(x, 1000), bottom) << flip << " x " << x;
        }
        EXPECT_EQ(m_dst[size_t(100) * m_layout.line_bytes], 128) << "no colour";
    }
    EXPECT_EQ(m_dst[size_t(m_layout.frame_bytes)], 0x11);
}

// What the image library throws stops at the conversion, which fails; a copy never calls it.
TEST_F(FrameCopyTest, AConversionThatThrowsFailsAndTheExceptionGoesNoFurther) {
    IPicturo2* throwing = NewThrowingPicturo();
    std::vector<uint8_t> src(size_t(5120) * 720, 0x40);
    PICTURE_SOURCE bgra = {src.data(), bmdFormat8BitBGRA, 5120, 1280, 720};
    EXPECT_EQ(CopyPicture(throwing, m_layout, bmdFormat8BitYUV, bgra, m_dst.data(), false), E_FAIL);
    PICTURE_SOURCE uyvy = {src.data(), bmdFormat8BitYUV, 3840, 1920, 720};
    EXPECT_EQ(CopyPicture(throwing, m_layout, bmdFormat8BitYUV, uyvy, m_dst.data(), false), E_FAIL)
        << "another height is converted";
    throwing->Release();
}

}  // namespace
