/*
 * Puts the library's tag before its own lines and hands them to the base logger; an empty tag
 * changes nothing.
 */
#include "outside/cardapi_sim/sim_logger.h"

#include <cstdio>

void CSimLogger::SetTag(const char (&tag)[sizeof(ZRAPI_INIT_PARAM::log_tag)]) {
    if (tag[0]) std::snprintf(m_szTag, sizeof(m_szTag), "%.*s ", int(sizeof(tag)), tag);
}

void CSimLogger::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogA(m_szTag, format, args);
    va_end(args);
}
