// The library's logger: lines to the log file and to the debugger, each with a time and the
// caller's tag. Handed out by ZRApi_GetLogger; the library logs through it too.
#pragma once

#include "cardapi/zrapi_records.h"
#include "outside/logging/line_logger.h"

class CSimLogger final : public CLineLogger {
public:
    // The library's own lines carry the tag that init was given ("@ZRAPI@" from the service)
    // and a blank; without one, "@ZRSIM@ ".
    void SetTag(const char (&tag)[sizeof(ZRAPI_INIT_PARAM::log_tag)]);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    char m_szTag[sizeof(ZRAPI_INIT_PARAM::log_tag) + 2] = "@ZRSIM@ ";
};
