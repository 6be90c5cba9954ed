/*
 * Renders a fixed set of character cells once and afterwards stamps them into video frames, so
 * drawing a text costs only rectangle copies. Init discards earlier cells, renders each glyph
 * through GDI+ as BGRA, converts it to the output FOURCC and only then sets the ready flag. Draw
 * turns each character into a cell index and copies that cell, and does nothing until an Init has
 * succeeded. Uninit clears the flag and releases the cells.
 */
#include "testsignal/timecode_generator.h"

#include <cstdlib>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/gdi_text_renderer.h"

namespace {

// The largest cell the image library takes, in each direction.
constexpr int kMaxGlyphSide = 16384;

// The order is the glyph index that TimecodeGlyphOf returns: digits at 0 to 9, then minus at 10,
// colon at 11 and blank at 12. Change both together.
const wchar_t* const kGlyphTexts[TIMECODE_GLYPHS] = {L"0", L"1", L"2", L"3", L"4", L"5", L"6",
                                                     L"7", L"8", L"9", L"-", L":", L" "};

// Renders each glyph text in white into a BGRA cell and converts it into its glyph record.
bool RenderInto(MediaSample* glyphs, int width, int height, uint32_t fourcc, CGdiTextRenderer* renderer,
                IPicturo2* converter, uint8_t* cell) {
    // A failure part way leaves the earlier cells allocated; Init then calls Uninit, which
    // releases them.
    for (int i = 0; i < TIMECODE_GLYPHS; ++i) {
        MediaSample bgra;
        if (YTMedia_Video_AllocSampleData(&glyphs[i], fourcc, 0, width, height) != PICTURO_OK ||
            renderer->DrawText(kGlyphTexts[i], cell, width, height, width * 4) != 1 ||
            YTMedia_Video_InitSampleData(&bgra, FOURCC_BGRA, 0, width, 0, height, cell) != PICTURO_OK ||
            converter->ConvertSample(&bgra, &glyphs[i], 4, 0, 6, 0) != PICTURO_OK)
            return false;
    }
    return true;
}

}  // namespace

// A digit's index is its own value, so L'7' gives 7.
int TimecodeGlyphOf(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c == L'-') return TIMECODE_GLYPH_MINUS;
    if (c == L':') return TIMECODE_GLYPH_COLON;
    return TIMECODE_GLYPH_BLANK;
}

CTimeCodeGenerator::CTimeCodeGenerator() : m_pGlyphs(new MediaSample[TIMECODE_GLYPHS]) {}

CTimeCodeGenerator::~CTimeCodeGenerator() {
    Uninit();
    delete[] m_pGlyphs;
}

int CTimeCodeGenerator::Release() {
    delete this;
    return 0;
}

int CTimeCodeGenerator::Init(int glyphWidth, int glyphHeight, uint32_t fourcc) {
    Uninit();
    m_nGlyphWidth = glyphWidth;
    m_nGlyphHeight = glyphHeight;
    m_nFourCC = fourcc;
    // The flag is still clear here after Uninit, so a refused size leaves Draw inactive.
    if (glyphWidth < 1 || glyphHeight < 1 || glyphWidth > kMaxGlyphSide || glyphHeight > kMaxGlyphSide) return -1;
    if (!RenderGlyphs()) {
        Uninit();
        return -1;
    }
    m_bReady = true;
    return 1;
}

bool CTimeCodeGenerator::RenderGlyphs() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    IPicturo2* converter = Picturo2_CreateInstance();
    CGdiTextRenderer* renderer = new CGdiTextRenderer;
    uint8_t* cell = static_cast<uint8_t*>(std::malloc(size_t(m_nGlyphWidth) * size_t(m_nGlyphHeight) * 4));
    bool ok = converter && cell;
    if (ok) {
        renderer->SetFontName(L"黑体");
        renderer->SetTextColor(0xFFFFFFFF);
        // The size is fitted to a single "8" and then used for every glyph, so all cells share one
        // font size.
        renderer->SetFontSize(renderer->FitFontSize(L"8", m_nGlyphWidth, m_nGlyphHeight), Gdiplus::UnitPixel);
        renderer->CreateFont();
        ok = RenderInto(m_pGlyphs, m_nGlyphWidth, m_nGlyphHeight, m_nFourCC, renderer, converter, cell);
    }
    std::free(cell);
    // The renderer goes before GdiplusShutdown, because GDI+ objects must not outlive the GDI+
    // session.
    delete renderer;
    if (converter) converter->Release();
    Gdiplus::GdiplusShutdown(token);
    return ok;
}

void CTimeCodeGenerator::Draw(uint8_t** planes, int* strides, uint32_t fourcc, int width, int height, int x, int y,
                              const wchar_t* text) {
    // The cells exist in one FOURCC only, so a frame in another is left untouched.
    if (!m_bReady || fourcc != m_nFourCC || !planes || !strides || !text) return;
    // The image library cuts each cell to the frame; cells from the right edge on land nowhere.
    for (const wchar_t* c = text; *c && x < width; ++c, x += m_nGlyphWidth) {
        // With cells 40 wide, x = 100 and a frame width of 200, cells land at 100, 140 and 180;
        // the next would start at 220, which ends the loop.
        MediaSample& g = m_pGlyphs[TimecodeGlyphOf(*c)];
        ImageFunc_CopyImage_Rect(g.planes, g.strides, fourcc, m_nGlyphWidth, m_nGlyphHeight, 0, 0, planes, strides,
                                 fourcc, width, height, x, y, m_nGlyphWidth, m_nGlyphHeight, 0);
    }
}

void CTimeCodeGenerator::Uninit() {
    m_bReady = false;
    for (int i = 0; i < TIMECODE_GLYPHS; ++i) {
        YTMedia_ReleaseSample(&m_pGlyphs[i]);
        m_pGlyphs[i].Init();
    }
}
