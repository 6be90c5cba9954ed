/*
 * Formats log calls into fixed buffers on the stack and sends them all through WriteA, which adds
 * the time and passes the line to the debugger and the file. Wide text is formatted first and
 * converted to UTF-8 afterwards.
 */
#include "outside/logging/line_logger.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

enum { kLineChars = 2048 };

void Utf8(const wchar_t* text, char* out, int size) {
    // A failed conversion, such as a result larger than the buffer, gives an empty string.
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) <= 0) out[0] = 0;
}

}  // namespace

void CLineLogger::WriteA(const char* tag, const char* text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char line[kLineChars];
    // The time takes 13 characters, leaving 2034 for tag and text; the rest is cut.
    std::snprintf(line, sizeof(line), "%02u:%02u:%02u.%03u %s%s", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                  tag ? tag : "", text ? text : "");
    OutputDebugStringA(line);
    m_file.Write(line);
}

void CLineLogger::VLogA(const char* tag, const char* format, va_list args) {
    char text[kLineChars];
    std::vsnprintf(text, sizeof(text), format ? format : "", args);
    WriteA(tag, text);
}

void CLineLogger::LogA(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogA(tag, format, args);
    va_end(args);
}

void CLineLogger::LogW(const ZR_WCHAR* tag, const ZR_WCHAR* format, ...) {
    wchar_t text[kLineChars];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, kLineChars - 1, format ? format : L"", args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills the given count.
    text[kLineChars - 1] = 0;
    char narrowTag[256];
    char narrowText[kLineChars];
    Utf8(tag ? tag : L"", narrowTag, sizeof(narrowTag));
    Utf8(text, narrowText, sizeof(narrowText));
    WriteA(narrowTag, narrowText);
}
