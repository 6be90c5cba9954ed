// The library's logger (ZRCrossApi_GetLogger) and debug information (ZRCrossApi_GetDebugInfo),
// valid for as long as the library is loaded. Lines go to the debugger output, each after its
// caller's tag, and are appended to the file that the environment variable
// QUORINCARD_CROSSAPI_LOG_FILE names, when it is set at the first ZRCrossApi_SystemInit. The
// debug information's log_level is the user's: the environment variable
// QUORINCARD_CROSSAPI_LOG_LEVEL (a decimal number; 0 switches all logging off), read at every
// ZRCrossApi_SystemInit, 1 (errors only) when it is not set. The library writes its own lines
// with the tag "@ZRCrossApi@  " at the levels below.
#pragma once

#include "cardapi/zrapi_interfaces.h"
#include "cardapi/zrapi_records.h"

#define CROSSAPI_LOG_LEVEL_VARIABLE L"QUORINCARD_CROSSAPI_LOG_LEVEL"
#define CROSSAPI_LOG_FILE_VARIABLE L"QUORINCARD_CROSSAPI_LOG_FILE"

enum { CROSS_LOG_ERROR = 1, CROSS_LOG_STEP = 3, CROSS_LOG_DETAIL = 4, CROSS_LOG_DEFAULT_LEVEL = CROSS_LOG_ERROR };

IZRApiLogger* CrossLogger();
const ZRAPI_DEBUG_INFO* CrossDebugInfo();
// Takes the level, and the first time the file, from the environment.
void ReadCrossLogSettings();
// One line of the library's own, written when the level reaches `level`.
void CrossLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
