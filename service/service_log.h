// The service's log: every line carries the tag "@ZRManageSvc@  " and goes to the debugger and
// to the card API's logger when there is one. Capture-port and send-port lines are written only
// while the card API's debug information switches them on.
#pragma once

#include "cardapi/zrapi_interfaces.h"

// Set once the card API is up (with its switches), cleared before it goes down.
void SetServiceLogger(IZRApiLogger* logger, bool capture_log, bool send_log);

void ServiceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ServiceLogW(const wchar_t* format, ...);
void ServiceCaptureLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ServiceSendLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
