#include "testsignal/gdi_text_renderer.h"

#include <cwchar>

namespace {

// Fitting steps per pass: the size settles within a few; the bound ends fonts that never do.
constexpr int kMaxFitSteps = 64;
constexpr float kMinStep = 0.1f;
constexpr float kMinSize = 0.1f;

}  // namespace

CGdiTextRenderer::CGdiTextRenderer()
    : m_pTextColor(new Gdiplus::Color(0xFFFF0000)),
      m_fFontSize(12),
      m_nFontStyle(Gdiplus::FontStyleRegular),
      m_nFontUnit(Gdiplus::UnitPoint),
      m_pFont(nullptr),
      m_pBrush(new Gdiplus::SolidBrush(Gdiplus::Color(0))) {
    SetFontName(L"微软雅黑");
}

CGdiTextRenderer::~CGdiTextRenderer() {
    delete m_pTextColor;
    delete m_pFont;
    delete m_pBrush;
}

void CGdiTextRenderer::SetFontName(const wchar_t* name) {
    std::wcsncpy(m_szFontName, name ? name : L"", 31);
    m_szFontName[31] = 0;
}

void CGdiTextRenderer::SetTextColor(uint32_t argb) { m_pTextColor->SetValue(argb); }

void CGdiTextRenderer::SetFontSize(float size, int unit) {
    m_fFontSize = size;
    m_nFontUnit = unit;
}

void CGdiTextRenderer::CreateFont() {
    delete m_pFont;
    m_pFont = new Gdiplus::Font(m_szFontName, m_fFontSize, m_nFontStyle, Gdiplus::Unit(m_nFontUnit));
}

bool CGdiTextRenderer::Measure(Gdiplus::Graphics* g, const wchar_t* text, float size, Gdiplus::RectF* box) const {
    Gdiplus::Font font(m_szFontName, size, m_nFontStyle, Gdiplus::UnitPixel);
    if (font.GetLastStatus() != Gdiplus::Ok) return false;
    return g->MeasureString(text, -1, &font, Gdiplus::PointF(0, 0), box) == Gdiplus::Ok;
}

float CGdiTextRenderer::FitFontSize(const wchar_t* text, int cellWidth, int cellHeight) {
    Gdiplus::Graphics g(GetDesktopWindow());
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    float size = float(cellHeight);
    Gdiplus::RectF box;
    if (!Measure(&g, text, size, &box)) return 0;
    // An empty box gives no ratio to step by: the size stays where it is.
    if (box.Height > 0) {
        const float ratio = size / box.Height;
        for (int i = 0; i < kMaxFitSteps && box.Height != float(cellHeight); ++i) {
            const float step = (box.Height - float(cellHeight)) * ratio;
            if (step < kMinStep && step > -kMinStep) break;
            const float next = size - step;
            if (next < kMinSize || !Measure(&g, text, next, &box)) break;
            size = next;
        }
    }
    if (box.Width > 0) {
        const float ratio = size / box.Width;
        for (int i = 0; i < kMaxFitSteps && box.Width - float(cellWidth) >= kMinStep; ++i) {
            float step = (box.Width - float(cellWidth)) * ratio;
            if (step < kMinStep) step = kMinStep;
            const float next = size - step;
            if (next < kMinSize || !Measure(&g, text, next, &box)) break;
            size = next;
        }
    }
    return size;
}

int CGdiTextRenderer::DrawText(const wchar_t* text, uint8_t* buffer, int width, int height, int stride) {
    if (!m_pFont) return 0;
    ZeroMemory(buffer, size_t(height) * size_t(stride));
    Gdiplus::Bitmap bitmap(width, height, stride, PixelFormat32bppARGB, buffer);
    Gdiplus::Graphics g(&bitmap);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    m_pBrush->SetColor(*m_pTextColor);
    // A fitted text fills the cell to a fraction of a pixel; a layout one pixel wider on each
    // side, with the same centre, keeps a renderer that rounds the room down from dropping it.
    const Gdiplus::RectF layout(-1, 0, float(width) + 2, float(height));
    g.DrawString(text, -1, m_pFont, layout, &format, m_pBrush);
    return 1;
}
