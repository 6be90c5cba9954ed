// The timecode generator: 13 glyph cells ("0"-"9", "-", ":", blank) rendered once with GDI+
// and converted to the output FOURCC, then copied one cell a character into frames.
#pragma once

#include <cstdint>

#include "cardapi/mediasample.h"
#include "testsignal/testsignal.h"

enum { TIMECODE_GLYPHS = 13, TIMECODE_GLYPH_MINUS = 10, TIMECODE_GLYPH_COLON = 11, TIMECODE_GLYPH_BLANK = 12 };

// The glyph index of a character; the blank cell for any character without a glyph.
int TimecodeGlyphOf(wchar_t c);

class CTimeCodeGenerator : public ITimeCodeGenerator {
public:
    CTimeCodeGenerator();
    ~CTimeCodeGenerator() override;

    int Release() override;
    int Init(int glyphWidth, int glyphHeight, uint32_t fourcc) override;
    void Draw(uint8_t** planes, int* strides, uint32_t fourcc, int width, int height, int x, int y,
              const wchar_t* text) override;
    void Uninit() override;

private:
    bool RenderGlyphs();

    int m_nGlyphWidth = 0;
    int m_nGlyphHeight = 0;
    uint32_t m_nFourCC = 0;
    MediaSample* m_pGlyphs = nullptr;
    // Set only by an Init that made every glyph; Draw draws nothing without it.
    bool m_bReady = false;
};
