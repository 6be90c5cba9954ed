// The card lines both tools show: the list entry of a card and its version line.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "cardapi/zrapi_interfaces.h"
#include "cardapi/zrapi_records.h"

// One maintenance object per card in card index order, each listed in the list box; a card
// whose object or record comes back NULL is listed as unavailable and gets a NULL entry.
std::vector<IZRMaintance*> CreateCardObjects(HWND list);

// The model's name, or "Card N (unavailable)" when the card's object or record is missing.
void CardListLine(int index, const ZRAPI_CARD_INFO* info, wchar_t* out, size_t chars);
// format takes the four hardware version fields (highest first), the sub version and the build
// bytes at 2063, 2062 and 2061; "No Card!" without a record.
void CardVersionLine(const ZRAPI_CARD_INFO* info, const wchar_t* format, wchar_t* out, size_t chars);

// The version lines of the flash tool and of the device settings tool.
extern const wchar_t kFlashVersionFormat[];
extern const wchar_t kDeviceSetVersionFormat[];
