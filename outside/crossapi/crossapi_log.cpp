#include "outside/crossapi/crossapi_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace {

enum { kLineChars = 2048 };

class CCrossLogger final : public IZRApiLogger {
public:
    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}

    void LogA(const char* tag, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        VLogA(tag, format, args);
        va_end(args);
    }

    void WriteA(const char* tag, const char* text) override {
        char line[kLineChars];
        int n = std::snprintf(line, sizeof line, "%s%s", tag ? tag : "", text ? text : "");
        OutputDebugStringA(line);
        if (m_hFile == INVALID_HANDLE_VALUE || n <= 0) return;
        DWORD written = 0;
        WriteFile(m_hFile, line, DWORD(n < int(sizeof line) ? n : int(sizeof line) - 1), &written, nullptr);
    }

    void LogW(const ZR_WCHAR* tag, const ZR_WCHAR* format, ...) override {
        wchar_t line[kLineChars];
        int n = _snwprintf(line, kLineChars - 1, L"%ls", tag ? tag : L"");
        if (n < 0) n = 0;
        va_list args;
        va_start(args, format);
        // The platform's own wide printf: %s takes a wide string, as the callers' formats expect.
        _vsnwprintf(line + n, size_t(kLineChars - 1 - n), format ? format : L"", args);
        va_end(args);
        line[kLineChars - 1] = 0;
        OutputDebugStringW(line);
        if (m_hFile == INVALID_HANDLE_VALUE) return;
        char narrow[kLineChars * 3];
        int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, narrow, sizeof narrow, nullptr, nullptr);
        DWORD written = 0;
        if (bytes > 1) WriteFile(m_hFile, narrow, DWORD(bytes - 1), &written, nullptr);
    }

    // Appends every line to the file from now on; once per process.
    void OpenFile(const wchar_t* path) {
        if (m_hFile != INVALID_HANDLE_VALUE) return;
        m_hFile = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    ~CCrossLogger() {
        if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    }

    void VLogA(const char* tag, const char* format, va_list args) {
        char text[kLineChars];
        std::vsnprintf(text, sizeof text, format ? format : "", args);
        WriteA(tag, text);
    }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

CCrossLogger g_logger;
ZRAPI_DEBUG_INFO g_debugInfo = [] {
    ZRAPI_DEBUG_INFO info = {};
    info.log_level = CROSS_LOG_DEFAULT_LEVEL;
    return info;
}();

}  // namespace

IZRApiLogger* CrossLogger() { return &g_logger; }

const ZRAPI_DEBUG_INFO* CrossDebugInfo() { return &g_debugInfo; }

void ReadCrossLogSettings() {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(CROSSAPI_LOG_FILE_VARIABLE, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) g_logger.OpenFile(path);
    wchar_t text[16];
    DWORD n = GetEnvironmentVariableW(CROSSAPI_LOG_LEVEL_VARIABLE, text, 16);
    wchar_t* end = text;
    long level = n > 0 && n < 16 ? wcstol(text, &end, 10) : long(CROSS_LOG_DEFAULT_LEVEL);
    if (end == text || *end != 0) level = CROSS_LOG_DEFAULT_LEVEL;
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&g_debugInfo.log_level), LONG(level));
}

void CrossLog(int level, const char* format, ...) {
    if (g_debugInfo.log_level < level) return;
    va_list args;
    va_start(args, format);
    g_logger.VLogA("@ZRCrossApi@  ", format, args);
    va_end(args);
}
