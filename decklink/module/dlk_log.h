// The server's log lines: written through the client library's logger with the tag
// "@ZR_BMD_86@" when a logger is set and the log level reaches the line's threshold.
#pragma once

enum {
    DLK_LOG_ERROR = 1,
    DLK_LOG_API = 3,    // entry and exit of API calls, thread ends
    DLK_LOG_FRAME = 4,  // per-frame lines, object creation
    DLK_LOG_STEP = 5,   // single sending steps
    DLK_LOG_QUERY = 100,
};

bool DlkLogOn(int level);
void DlkLogA(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DlkLogW(int level, const wchar_t* format, ...);
void DlkWriteA(int level, const char* text);
