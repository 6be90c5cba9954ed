// A GDI+ text renderer: fits a font to a cell and draws a centred string into a 32bpp ARGB
// buffer. Used while GDI+ runs (between GdiplusStartup and GdiplusShutdown).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>

// The renderer's own operations, not GDI's functions of the same names.
#undef CreateFont
#undef DrawText

class CGdiTextRenderer {
public:
    CGdiTextRenderer();
    ~CGdiTextRenderer();
    CGdiTextRenderer(const CGdiTextRenderer&) = delete;
    CGdiTextRenderer& operator=(const CGdiTextRenderer&) = delete;

    // At most 31 characters are kept.
    void SetFontName(const wchar_t* name);
    void SetTextColor(uint32_t argb);
    void SetFontSize(float size, int unit);
    // The pixel size at which text fills the cell; 0 when no font of the family can be made.
    float FitFontSize(const wchar_t* text, int cellWidth, int cellHeight);
    void CreateFont();
    // Clears height x stride bytes and draws text centred in them; 0 when there is no font.
    int DrawText(const wchar_t* text, uint8_t* buffer, int width, int height, int stride);

private:
    // The box of text in a font of the family at `size` pixels; false when none can be made.
    bool Measure(Gdiplus::Graphics* g, const wchar_t* text, float size, Gdiplus::RectF* box) const;

    wchar_t m_szFontName[32];
    Gdiplus::Color* m_pTextColor;
    float m_fFontSize;
    int m_nFontStyle;
    int m_nFontUnit;
    Gdiplus::Font* m_pFont;
    Gdiplus::SolidBrush* m_pBrush;
};
