/*
 * Holds the process's line logger and the debug record whose level gates the library's own lines.
 * ReadCrossLogSettings sets up both from the environment, and CrossLog compares levels before it
 * formats anything.
 */
#include "outside/crossapi/crossapi_log.h"

#include "outside/logging/line_logger.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace {

// Opens its file once per process, to append.
class CCrossLogger final : public CLineLogger {
public:
    void OpenFile(const wchar_t* path) {
        // A failed open leaves the flag false, so the next settings read tries again.
        if (!m_bOpen) m_bOpen = Open(path, true);
    }

private:
    bool m_bOpen = false;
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
    // wcstol stops at the first character that it cannot use: "3" gives level 3, while "3x" gives
    // the default. An unset value or one of 16 characters or more leaves end at text and gives the
    // default too.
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
