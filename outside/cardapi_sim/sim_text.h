// Small text helpers of the description file and the control commands.
#pragma once

#include <cstdint>

// A line split at blanks into at most kMax words (a copy; further words are refused).
class WORDS_t {
public:
    enum { kMax = 16, kChars = 512 };
    explicit WORDS_t(const char* text);
    int Count() const { return m_nCount; }  // -1 when the text has too many words or is too long
    const char* operator[](int i) const { return m_pWords[i]; }
    // The rest of the text from word i on, as it was written.
    const char* From(int i) const { return m_pRest[i]; }

private:
    char m_szText[kChars];
    char m_szCopy[kChars];
    const char* m_pWords[kMax];
    const char* m_pRest[kMax];
    int m_nCount;
};

// Decimal, or hexadecimal after "0x"; the whole text must be the number, at most max.
bool ParseNumber(const char* text, uint32_t max, uint32_t* out);
// The same for a signed decimal number.
bool ParseSigned(const char* text, int32_t* out);
// UTF-8 to a NUL-terminated wide string of at most chars - 1 characters; false when it is longer.
bool Utf8ToWide(const char* text, wchar_t* out, int chars);
