// CLineLogger: the stand-ins' logger object. Every line goes to the debugger and, once a file
// is open, to that file, each with the time and the caller's tag.
#pragma once

#include <cstdarg>

#include "cardapi/zrapi_interfaces.h"
#include "outside/logging/line_file.h"

class CLineLogger : public IZRApiLogger {
public:
    bool Open(const wchar_t* path, bool append) { return m_file.Open(path, append); }
    void Close() { m_file.Close(); }
    void VLogA(const char* tag, const char* format, va_list args);

    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void LogA(const char* tag, const char* format, ...) override;
    void WriteA(const char* tag, const char* text) override;
    // The platform's wide printf: %s takes a wide string, as the callers' formats expect.
    void LogW(const ZR_WCHAR* tag, const ZR_WCHAR* format, ...) override;

protected:
    ~CLineLogger() = default;

private:
    CLineFile m_file;
};
