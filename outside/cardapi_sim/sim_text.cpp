/*
 * Splits text lines into words and converts numbers and UTF-8 text, refusing input that does not
 * fit instead of cutting it short. ParseSigned takes off a minus sign and leaves digits and range
 * to ParseNumber.
 */
#include "outside/cardapi_sim/sim_text.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

WORDS_t::WORDS_t(const char* text) : m_nCount(0) {
    if (std::strlen(text) >= kChars) {
        m_nCount = -1;
        return;
    }
    std::strcpy(m_szText, text);
    std::strcpy(m_szCopy, text);
    char* p = m_szCopy;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        if (m_nCount == kMax) {
            m_nCount = -1;
            return;
        }
        // p runs through the copy, where words are cut off with a NUL; the same offset in the
        // uncut text gives the rest of the line.
        m_pRest[m_nCount] = m_szText + (p - m_szCopy);
        m_pWords[m_nCount++] = p;
        while (*p && !IsBlank(*p)) ++p;
        if (*p) *p++ = 0;
    }
}

bool ParseNumber(const char* text, uint32_t max, uint32_t* out) {
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // strtoull would skip a leading blank and accept a sign, turning "-1" into a huge value.
    if (!*text || *text == '-' || *text == '+' || IsBlank(*text)) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, base);
    if (errno || *end || v > max) return false;
    *out = uint32_t(v);
    return true;
}

bool ParseSigned(const char* text, int32_t* out) {
    bool negative = text[0] == '-';
    uint32_t v = 0;
    // The limit depends on the sign: -2147483648 passes with v = 0x80000000, and the 64-bit
    // negation below does not overflow.
    if (!ParseNumber(text + (negative ? 1 : 0), negative ? 0x80000000u : 0x7FFFFFFFu, &v)) return false;
    *out = negative ? int32_t(-int64_t(v)) : int32_t(v);
    return true;
}

bool Utf8ToWide(const char* text, wchar_t* out, int chars) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, chars);
    if (n <= 0) {
        out[0] = 0;
        return false;
    }
    return true;
}
