/*
 * Creates the card objects for a tool and formats the texts that describe them. CreateCardObjects
 * asks each card for its record, passes it to CardListLine and adds the line to the list box.
 * CardVersionLine is called separately, with the format of the tool concerned.
 */
#include "tools/common/card_lines.h"

#include <cwchar>

#include "cardapi/zrapi.h"

const wchar_t kFlashVersionFormat[] = L"Card hardware ver: %d.%d.%d.%d\tsub ver: 0x%X, build: %02X.%02X.%02X";
const wchar_t kDeviceSetVersionFormat[] = L"Card hardware ver: %d.%d.%d.%d   sub_ver: 0x%X   build: %02X.%02X.%02X";

void CardListLine(int index, const ZRAPI_CARD_INFO* info, wchar_t* out, size_t chars) {
    if (info) {
        _snwprintf(out, chars, L"%ls", ZRApi_GetCardDescription(info->card_type));
    } else {
        _snwprintf(out, chars, L"Card %d (unavailable)", index);
    }
    // _snwprintf writes no terminator when the text is cut, so chars must be at least 1.
    out[chars - 1] = 0;
}

std::vector<IZRMaintance*> CreateCardObjects(HWND list) {
    std::vector<IZRMaintance*> cards;
    const int count = ZRMaintance_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        IZRMaintance* card = ZRMaintance_Create(i);
        const ZRAPI_CARD_INFO* info = card ? card->GetDeviceInfo() : nullptr;
        if (card && !info) {
            card->Release();
            card = nullptr;
        }
        // A NULL is pushed too, so that the vector index stays the card index.
        cards.push_back(card);
        wchar_t line[96];
        CardListLine(i, info, line, 96);
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(line));
    }
    return cards;
}

void CardVersionLine(const ZRAPI_CARD_INFO* info, const wchar_t* format, wchar_t* out, size_t chars) {
    if (!info) {
        _snwprintf(out, chars, L"No Card!");
    } else {
        const unsigned hw = info->hw_version;
        _snwprintf(out, chars, format, hw >> 12 & 0xF, hw >> 8 & 0xF, hw >> 4 & 0xF, hw & 0xF, info->sub_version,
                   info->build[2], info->build[1], info->build[0]);
    }
    out[chars - 1] = 0;
}
