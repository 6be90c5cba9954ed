// The library's logger: lines to the log file and to the debugger, each with a time and the
// caller's tag. Handed out by ZRApi_GetLogger; the library logs through it too.
#pragma once

#include "outside/logging/line_logger.h"

class CSimLogger final : public CLineLogger {
public:
    // The library's own lines, tagged "@ZRSIM@ ".
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
