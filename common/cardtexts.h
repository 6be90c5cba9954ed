// Display texts of card result codes, video standards and non-standard input signals.
// The returned texts are static and must not be freed.
#pragma once

#include "cardapi/zrapi_records.h"

// "Unknown error" for any code without a text.
const wchar_t* GetCardErrorText(int code);
// "Unknow" for any id without a name.
const wchar_t* GetVideoStandardName(int id);
// The name of the signal that a capture port's media information describes; for a
// non-standard signal it is made from its size, scan and rate ("1920x1080_I50").
void GetVideoFormatName(wchar_t* buffer, int size, const ZRAPI_VIDEO_INFO* info);
