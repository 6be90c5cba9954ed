// The timecode generator's glyph cells and the text renderer, with real glyphs drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/gdi_text_renderer.h"
#include "testsignal/timecode_generator.h"

namespace {

constexpr uint8_t kGuard = 0x3C;

// A packed picture of lines `pad` bytes longer than the format needs, with guard bytes in the
// padding and after the last line.
class Picture {
public:
    Picture(uint32_t fourcc, int width, int height, int pad = 16) : m_fourcc(fourcc), m_width(width), m_height(height) {
        m_line = fourcc == FOURCC_V210 ? (width + 47) / 48 * 128 : width * 2;
        m_stride = m_line + pad;
        m_bytes.assign(size_t(m_stride) * size_t(height) + 64, kGuard);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < m_line; ++i) m_bytes[size_t(y) * m_stride + size_t(i)] = uint8_t(y * 7 + i);
        m_planes[0] = m_bytes.data();
        m_strides[0] = m_stride;
    }
    void Draw(CTimeCodeGenerator* g, int x, int y, const wchar_t* text, uint32_t fourcc = 0) {
        g->Draw(m_planes, m_strides, fourcc ? fourcc : m_fourcc, m_width, m_height, x, y, text);
    }
    // The bytes of the rectangle of whole byte groups [x0, x0 + w) x [y0, y0 + h).
    std::vector<uint8_t> Rect(int x0, int y0, int w, int h) const {
        std::vector<uint8_t> r;
        for (int y = y0; y < y0 + h; ++y) {
            const uint8_t* line = m_bytes.data() + size_t(y) * m_stride;
            r.insert(r.end(), line + Byte(x0), line + Byte(x0 + w));
        }
        return r;
    }
    bool GuardsIntact() const {
        for (int y = 0; y < m_height; ++y)
            for (int i = m_line; i < m_stride; ++i)
                if (m_bytes[size_t(y) * m_stride + size_t(i)] != kGuard) return false;
        for (size_t i = size_t(m_stride) * size_t(m_height); i < m_bytes.size(); ++i)
            if (m_bytes[i] != kGuard) return false;
        return true;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    // The byte of pixel x in a line (x on a group boundary: 2 pixels UYVY, 6 pixels v210).
    size_t Byte(int x) const { return m_fourcc == FOURCC_V210 ? size_t(x / 6) * 16 : size_t(x) * 2; }

    uint32_t m_fourcc;
    int m_width, m_height, m_line, m_stride;
    std::vector<uint8_t> m_bytes;
    uint8_t* m_planes[4] = {};
    int m_strides[4] = {};
};

constexpr int kW = 24, kH = 44;

// The cell of one character, drawn alone into a picture of one cell.
std::vector<uint8_t> Cell(CTimeCodeGenerator* g, uint32_t fourcc, wchar_t c) {
    Picture p(fourcc, kW, kH);
    const wchar_t text[2] = {c, 0};
    p.Draw(g, 0, 0, text);
    return p.Rect(0, 0, kW, kH);
}

// Luma of the brightest pixel of a UYVY cell.
int MaxLuma(const std::vector<uint8_t>& uyvy) {
    int m = 0;
    for (size_t i = 1; i < uyvy.size(); i += 2) m = std::max(m, int(uyvy[i]));
    return m;
}

// Cells of the tests' size and of the test application's at 1080 lines (1920 x 3 / 88, 130).
TEST(TimecodeTest, EveryGlyphIsDrawnAndTheBlankCellIsEmpty) {
    for (const auto& size : {std::make_pair(kW, kH), std::make_pair(64, 130)}) {
        CTimeCodeGenerator g;
        ASSERT_EQ(g.Init(size.first, size.second, FOURCC_UYVY), 1);
        auto cell = [&](wchar_t c) {
            Picture p(FOURCC_UYVY, size.first, size.second);
            const wchar_t text[2] = {c, 0};
            p.Draw(&g, 0, 0, text);
            return p.Rect(0, 0, size.first, size.second);
        };
        std::set<std::vector<uint8_t>> cells;
        for (wchar_t c : std::wstring(L"0123456789-:")) {
            EXPECT_GT(MaxLuma(cell(c)), 150) << char(c) << " in " << size.first << "x" << size.second;
            cells.insert(cell(c));
        }
        EXPECT_EQ(cells.size(), 12u) << "each character has a glyph of its own";
        const std::vector<uint8_t> blank = cell(L' ');
        EXPECT_LT(MaxLuma(blank), 20);
        EXPECT_EQ(cells.count(blank), 0u);
    }
}

// Which glyph lands in which cell: one cell per character from x on, a blank cell for any
// character without a glyph, and the rest of the frame untouched.
TEST(TimecodeTest, EachCharacterLandsInItsOwnCell) {
    for (uint32_t fourcc : {FOURCC_UYVY, FOURCC_V210}) {
        // Cells on whole byte groups: v210 widths and positions in sixes.
        const int w = fourcc == FOURCC_V210 ? 24 : kW;
        CTimeCodeGenerator g;
        ASSERT_EQ(g.Init(w, kH, fourcc), 1);
        const std::wstring text = L"12:3a.4-";
        const int x = 2 * w, y = 10;
        Picture frame(fourcc, 22 * w, 80);
        const Picture before = frame;
        frame.Draw(&g, x, y, text.c_str());
        for (size_t i = 0; i < text.size(); ++i) {
            const wchar_t c = (text[i] == L'a' || text[i] == L'.') ? L' ' : text[i];
            EXPECT_EQ(frame.Rect(x + int(i) * w, y, w, kH), Cell(&g, fourcc, c)) << "cell " << i;
        }
        // Left and right of the cells, above and below them.
        EXPECT_EQ(frame.Rect(0, 0, x, 80), before.Rect(0, 0, x, 80));
        const int end = x + int(text.size()) * w;
        EXPECT_EQ(frame.Rect(end, 0, 22 * w - end, 80), before.Rect(end, 0, 22 * w - end, 80));
        EXPECT_EQ(frame.Rect(x, 0, end - x, y), before.Rect(x, 0, end - x, y));
        EXPECT_EQ(frame.Rect(x, y + kH, end - x, 80 - y - kH), before.Rect(x, y + kH, end - x, 80 - y - kH));
        EXPECT_TRUE(frame.GuardsIntact());
    }
}

// Draw draws only with the glyphs of a fully successful Init, and only in their FOURCC.
TEST(TimecodeTest, DrawNeedsGlyphsOfItsFourcc) {
    CTimeCodeGenerator g;
    Picture frame(FOURCC_UYVY, 240, 60);
    const std::vector<uint8_t> untouched = frame.Bytes();
    frame.Draw(&g, 0, 0, L"12:34");
    EXPECT_EQ(frame.Bytes(), untouched) << "before Init";

    ASSERT_EQ(g.Init(kW, kH, FOURCC_UYVY), 1);
    frame.Draw(&g, 0, 0, L"12:34", FOURCC_V210);
    EXPECT_EQ(frame.Bytes(), untouched) << "another FOURCC";

    // A second Init in another FOURCC drops the old glyphs.
    ASSERT_EQ(g.Init(kW, kH, FOURCC_V210), 1);
    frame.Draw(&g, 0, 0, L"12:34");
    EXPECT_EQ(frame.Bytes(), untouched) << "the old FOURCC";
    Picture v210(FOURCC_V210, 240, 60);
    const std::vector<uint8_t> v210Before = v210.Bytes();
    v210.Draw(&g, 0, 0, L"8");
    EXPECT_NE(v210.Bytes(), v210Before);

    g.Uninit();
    Picture again(FOURCC_V210, 240, 60);
    const std::vector<uint8_t> againBefore = again.Bytes();
    again.Draw(&g, 0, 0, L"8");
    EXPECT_EQ(again.Bytes(), againBefore) << "after Uninit";

    // A failed Init leaves nothing to draw with, not even the glyphs of the Init before it.
    for (const auto& bad : {std::make_pair(0, FOURCC_UYVY), std::make_pair(kW, ZrFourcc('Q', 'Q', 'Q', 'Q')),
                            std::make_pair(-4, FOURCC_UYVY)}) {
        ASSERT_EQ(g.Init(kW, kH, FOURCC_UYVY), 1);
        EXPECT_EQ(g.Init(bad.first, kH, bad.second), -1);
        frame.Draw(&g, 0, 0, L"12:34", bad.second);
        frame.Draw(&g, 0, 0, L"12:34");
        EXPECT_EQ(frame.Bytes(), untouched) << bad.first;
    }
}

// Text that runs past the frame's edges, or starts outside it, is cut to the frame.
TEST(TimecodeTest, TextIsClippedToTheFrame) {
    CTimeCodeGenerator g;
    ASSERT_EQ(g.Init(kW, kH, FOURCC_UYVY), 1);
    const std::vector<uint8_t> eight = Cell(&g, FOURCC_UYVY, L'8');
    const int fw = 100, fh = 60;
    const struct {
        int x, y;
    } starts[] = {{fw - kW / 2, 0}, {0, fh - kH / 2}, {-kW / 2, -kH / 2}, {fw, 0}, {0, fh}, {-1000, 0},
                  {fw - 2, fh - 2}, {-2 * kW, 0}, {1 << 30, 1 << 30}, {-(1 << 30), 0}};
    for (const auto& s : starts) {
        Picture frame(FOURCC_UYVY, fw, fh);
        const Picture before = frame;
        frame.Draw(&g, s.x, s.y, L"88888888888888888888");
        EXPECT_TRUE(frame.GuardsIntact()) << s.x << "," << s.y;
        // Every pixel of the frame holds its old value or that of the cell over it.
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; x += 2) {
                const std::vector<uint8_t> got = frame.Rect(x, y, 2, 1);
                const int cx = x - s.x, cy = y - s.y;
                const bool covered = cx >= 0 && cy >= 0 && cy < kH && cx < 20 * kW && s.x % 2 == 0;
                if (covered) {
                    const size_t at = size_t(cy) * kW * 2 + size_t(cx % kW) * 2;
                    ASSERT_EQ(got, std::vector<uint8_t>(eight.begin() + long(at), eight.begin() + long(at) + 4))
                        << s.x << "," << s.y << " pixel " << x << "," << y;
                } else if (cx < 0 || cy < 0 || cy >= kH) {
                    ASSERT_EQ(got, before.Rect(x, y, 2, 1)) << s.x << "," << s.y << " pixel " << x << "," << y;
                }
            }
    }
}

class GdiPlusSession {
public:
    GdiPlusSession() { Gdiplus::GdiplusStartup(&m_token, &m_input, nullptr); }
    ~GdiPlusSession() { Gdiplus::GdiplusShutdown(m_token); }

private:
    Gdiplus::GdiplusStartupInput m_input;
    ULONG_PTR m_token = 0;
};

// A family that is not installed gives size 0 and blank glyphs; drawing still succeeds.
TEST(TimecodeTest, MissingFamilyGivesBlankGlyphs) {
    GdiPlusSession gdiplus;
    CGdiTextRenderer r;
    std::vector<uint8_t> cell(kW * kH * 4, 0x77);
    EXPECT_EQ(r.DrawText(L"8", cell.data(), kW, kH, kW * 4), 0) << "no font yet";
    r.SetFontName(L"No Such Family Anywhere");
    EXPECT_EQ(r.FitFontSize(L"8", kW, kH), 0.0f);
    r.SetFontSize(0, Gdiplus::UnitPixel);
    r.CreateFont();
    EXPECT_EQ(r.DrawText(L"8", cell.data(), kW, kH, kW * 4), 1);
    EXPECT_EQ(cell, std::vector<uint8_t>(cell.size(), 0));
}

// Fitting ends, with a size at which the text fills the cell's height, also for cells and
// texts that leave nothing to measure.
TEST(TimecodeTest, FittingTheFontAlwaysEnds) {
    GdiPlusSession gdiplus;
    CGdiTextRenderer r;
    r.SetFontName(L"黑体");
    const struct {
        const wchar_t* text;
        int w, h;
    } cases[] = {{L"8", kW, kH}, {L"8", 200, 10}, {L"8", 1, 1}, {L"", kW, kH}, {L" ", 3, 500}, {L"8", 10000, 2}};
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const float size = r.FitFontSize(c.text, c.w, c.h);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_GT(size, 0.0f) << c.w << "x" << c.h;
        EXPECT_LE(size, 2.0f * float(c.h) + 1) << c.w << "x" << c.h;
    }
    // Drawn at the fitted size, "8" reaches close to the cell's top and bottom.
    r.SetFontSize(r.FitFontSize(L"8", kW, kH), Gdiplus::UnitPixel);
    r.SetTextColor(0xFFFFFFFF);
    r.CreateFont();
    std::vector<uint8_t> cell(kW * kH * 4, 0);
    ASSERT_EQ(r.DrawText(L"8", cell.data(), kW, kH, kW * 4), 1);
    int top = kH, bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (cell[size_t(y * kW + x) * 4 + 3] > 128) top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_GE(bottom - top + 1, kH / 3) << top << ".." << bottom;
}

}  // namespace
