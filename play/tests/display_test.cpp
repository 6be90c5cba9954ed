/*
 * Draws a red picture and a two-channel test sound through the display window and checks the
 * converted picture's size, the pixels on the window, the level meters and the way into full
 * screen and back. SetUp gives each test a fresh main window with a child dialog and the same two
 * samples. One test leaves the window out and draws the meters straight into a guarded buffer.
 */
#include "play/display_wnd.h"

#include <gtest/gtest.h>

#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "play/peak_meter_overlay.h"

namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImageFunc_GlobalInit();
        m_hMain = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        m_hDialog = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, m_hMain, nullptr,
                                    nullptr, nullptr);
        ASSERT_EQ(YTMedia_Video_AllocSampleData(&m_video, FOURCC_BGRA, 0, 64, 36), 0);
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = m_video.planes[0] + y * m_video.strides[0] + x * 4;
                p[0] = 0, p[1] = 0, p[2] = 200, p[3] = 255;  // red
            }
        }
        AUDIO_FORMAT format = {2, 48000, 1, 0, 3};
        ASSERT_EQ(YTMedia_Audio_AllocSampleData(&m_audio, &format, 1920), 0);
        int16_t* s = reinterpret_cast<int16_t*>(m_audio.planes[0]);
        // The peak of 8000 out of 32768 is 20 log10(0.244) = -12.2 dB, hence the level of -12
        // expected from the meter.
        for (int i = 0; i < 1920; ++i) s[2 * i] = s[2 * i + 1] = int16_t(i % 2 ? 8000 : -8000);
    }
    void TearDown() override {
        YTMedia_ReleaseSample(&m_video);
        YTMedia_ReleaseSample(&m_audio);
        // The dialog is a child of the main window and is destroyed with it.
        DestroyWindow(m_hMain);
        ImageFunc_GlobalUninit();
    }
    static COLORREF Pixel(HWND w, int x, int y) {
        HDC dc = GetDC(w);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(w, dc);
        return c;
    }

    HWND m_hMain = nullptr;
    HWND m_hDialog = nullptr;
    MediaSample m_video;
    MediaSample m_audio;
};

TEST_F(DisplayTest, ConvertsAtItsSizeWithBorderAndMeters) {
    CAVDataDisplayWnd display;
    ASSERT_TRUE(display.Create(m_hDialog, 20000, RECT{0, 0, 101, 51}));
    display.Draw(&m_video, &m_audio, DISPLAY_DRAW_ALL);
    // The picture's width is the window's rounded up to a multiple of 4 (101 to 104, later 13 to
    // 16), and an odd height goes up by one (51 to 52, 7 to 8).
    EXPECT_EQ(display.Picture().width, 104);
    EXPECT_EQ(display.Picture().height, 52);
    EXPECT_EQ(display.Picture().fourcc, FOURCC_BGRA);
    EXPECT_EQ(display.Overlay()->Level(0), -12);
    EXPECT_EQ(Pixel(display.Handle(), 0, 0), RGB(255, 255, 0));
    // The last pixel of the 101 x 51 window: the yellow border follows the window's size, not that
    // of the larger converted picture.
    EXPECT_EQ(Pixel(display.Handle(), 100, 50), RGB(255, 255, 0));
    EXPECT_EQ(GetRValue(Pixel(display.Handle(), 20, 25)), 200);
    // Too small for the meters: the picture is still drawn, the bars are left out.
    SetWindowPos(display.Handle(), nullptr, 0, 0, 13, 7, SWP_NOMOVE | SWP_NOZORDER);
    display.Draw(&m_video, &m_audio, DISPLAY_DRAW_ALL);
    EXPECT_EQ(display.Picture().width, 16);
    EXPECT_EQ(display.Picture().height, 8);
    // An empty window and null samples have no result to compare; the calls only have to return.
    SetWindowPos(display.Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
    display.Draw(&m_video, nullptr, DISPLAY_DRAW_ALL);
    display.Draw(nullptr, nullptr, DISPLAY_DRAW_ALL);
}

// The overlay writes only inside its frame, whatever the frame's size.
TEST_F(DisplayTest, MetersStayInsideTheFrame) {
    const int sizes[][2] = {{14, 9}, {15, 10}, {16, 40}, {40, 33}, {120, 80}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const size_t bytes = size_t(w) * size_t(h) * 4;
        // The 256 bytes of 0xCD behind the frame show a write past its end. The frame itself
        // starts at zero, so a byte that is not zero was drawn.
        std::vector<uint8_t> buffer(bytes + 256, 0xCD);
        std::fill(buffer.begin(), buffer.begin() + bytes, 0);
        MediaSample frame;
        ASSERT_EQ(YTMedia_Video_InitSampleData(&frame, FOURCC_BGRA, 0, w, 0, h, buffer.data()), 0);
        PeakMeterOverlay overlay;
        ASSERT_TRUE(overlay.Reset());
        overlay.Draw(&m_audio, METER_LAYOUT{10, 5, 0}, &frame);
        for (size_t i = bytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCD) << w << "x" << h;
        // A bar drawn at all stands in its place at the right edge.
        bool drawn = false;
        for (size_t i = 0; i < bytes; ++i) drawn = drawn || buffer[i] != 0;
        // 15 x 10 is the smallest size with a bar: 14 x 9 must stay empty.
        EXPECT_EQ(drawn, w >= 15 && h >= 10) << w << "x" << h;
        YTMedia_ReleaseSample(&frame);
    }
}

TEST_F(DisplayTest, FullScreenAndBack) {
    CAVDataDisplayWnd display;
    ASSERT_TRUE(display.Create(m_hDialog, 20000, RECT{5, 6, 105, 66}));
    SendMessageW(display.Handle(), WM_LBUTTONDBLCLK, 0, 0);
    ASSERT_TRUE(display.IsFullScreen());
    EXPECT_EQ(GetParent(display.Handle()), nullptr);
    EXPECT_FALSE(IsWindowVisible(m_hMain));
    RECT r;
    ASSERT_TRUE(GetWindowRect(display.Handle(), &r));
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    display.Draw(&m_video, &m_audio, DISPLAY_DRAW_ALL);
    // The same rounding at screen size: a width of 1366 gives 1369 / 4 * 4 = 1368.
    EXPECT_EQ(display.Picture().width, (GetSystemMetrics(SM_CXSCREEN) + 3) / 4 * 4);
    SendMessageW(display.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(display.IsFullScreen());
    EXPECT_EQ(GetParent(display.Handle()), m_hDialog);
    EXPECT_TRUE(IsWindowVisible(m_hMain));
    ASSERT_TRUE(GetWindowRect(display.Handle(), &r));
    // The window rectangle is in screen coordinates while Create was given dialog coordinates, so
    // both corners are converted before the comparison.
    MapWindowPoints(nullptr, m_hDialog, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 105);
    // The menu command enters it too; destroying the display in full screen leaves it first.
    SendMessageW(display.Handle(), WM_COMMAND, ID_DISPLAY_FULLSCREEN, 0);
    ASSERT_TRUE(display.IsFullScreen());
    // Kept because the window is asked for after Destroy.
    HWND w = display.Handle();
    display.Destroy();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(m_hMain));
}

}  // namespace
