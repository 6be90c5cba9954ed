// The card lines both tools show: the list entry of a card and its version line.
#pragma once

#include <cstddef>

#include "cardapi/zrapi_records.h"

// The model's name, or "Card N (unavailable)" when the card's object or record is missing.
void CardListLine(int index, const ZRAPI_CARD_INFO* info, wchar_t* out, size_t chars);
// format takes the four hardware version fields (highest first), the sub version and the build
// bytes at 2063, 2062 and 2061; "No Card!" without a record.
void CardVersionLine(const ZRAPI_CARD_INFO* info, const wchar_t* format, wchar_t* out, size_t chars);

// The version lines of the flash tool and of the device settings tool.
extern const wchar_t kFlashVersionFormat[];
extern const wchar_t kDeviceSetVersionFormat[];
