// The library's logger: lines to the log file and to the debugger, each with a time and the
// caller's tag. Handed out by ZRApi_GetLogger; the library logs through it too.
#pragma once

#include <cstdarg>

#include "cardapi/zrapi_interfaces.h"
#include "outside/cardapi_sim/sim_line_file.h"

class CSimLogger final : public IZRApiLogger {
public:
    bool Open(const wchar_t* path) { return m_file.Open(path); }
    void Close() { m_file.Close(); }
    // The library's own lines, tagged "@ZRSIM@ ".
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void LogA(const char* tag, const char* format, ...) override;
    void WriteA(const char* tag, const char* text) override;
    void LogW(const ZR_WCHAR* tag, const ZR_WCHAR* format, ...) override;

private:
    void VLogA(const char* tag, const char* format, va_list args);

    CLineFile m_file;
};
