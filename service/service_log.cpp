/*
 * Puts a fixed tag before each log message in a 1024-character stack buffer, then hands it first
 * to the debugger and after that to the logger, if one is set. The narrow functions share Write,
 * while ServiceLogW takes the same steps with wide text. The logger pointer and both switches are
 * atomics, so threads may log while SetServiceLogger changes them, but the three are stored one by
 * one, not as a unit.
 */
#include "service/service_log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

const char kTag[] = "@ZRManageSvc@  ";
const wchar_t kTagW[] = L"@ZRManageSvc@  ";

std::atomic<IZRApiLogger*> g_logger{nullptr};
std::atomic<bool> g_captureLog{false};
std::atomic<bool> g_sendLog{false};

void Write(const char* format, va_list args) {
    char line[1024];
    int n = snprintf(line, sizeof line, "%s", kTag);
    // The tag takes 15 characters, so 1009 bytes remain with the terminator: longer text is cut at
    // 1008.
    vsnprintf(line + n, sizeof line - n, format, args);
    OutputDebugStringA(line);
    // The text goes through "%s": a line never becomes the logger's format.
    if (IZRApiLogger* logger = g_logger.load()) logger->LogA(kTag, "%s", line + n);
}

}  // namespace

void SetServiceLogger(IZRApiLogger* logger, bool capture_log, bool send_log) {
    g_logger = logger;
    g_captureLog = capture_log;
    g_sendLog = send_log;
}

void ServiceLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(format, args);
    va_end(args);
}

void ServiceLogW(const wchar_t* format, ...) {
    wchar_t line[1024];
    int n = swprintf(line, 1024, L"%ls", kTagW);
    va_list args;
    va_start(args, format);
    vswprintf(line + n, 1024 - n, format, args);
    va_end(args);
    OutputDebugStringW(line);
    if (IZRApiLogger* logger = g_logger.load()) logger->LogW(kTagW, L"%ls", line + n);
}

void ServiceCaptureLog(const char* format, ...) {
    if (!g_captureLog) return;
    va_list args;
    va_start(args, format);
    Write(format, args);
    va_end(args);
}

void ServiceSendLog(const char* format, ...) {
    if (!g_sendLog) return;
    va_list args;
    va_start(args, format);
    Write(format, args);
    va_end(args);
}
