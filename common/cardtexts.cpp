#include "common/cardtexts.h"

#include <cstdio>
#include <cwchar>

#include "common/table_lookup.h"

namespace {
// Card API and service result codes; 6 and 29 have no text of their own.
const wchar_t* const kErrorTexts[] = {
    L"No error",  // 0
    L"System Resource Does't initialize",  // 1
    L"System Resource had initialized",  // 2
    L"Device driver not loaded",  // 3
    L"Memory error",  // 4
    L"Function param error",  // 5
    nullptr,  // 6
    L"This port is capturing",  // 7
    L"This port is sending",  // 8
    L"This port does not support capture",  // 9
    L"This port does not support send",  // 10
    L"This port does not support simul",  // 11
    L"DeviceIoControl return FALSE",  // 12
    L"Broadcast standard can not be synchronized with the synchronous standard",  // 13
    L"Write EROM failed",  // 14
    L"The length of video buffer not enough",  // 15
    L"The length of audio buffer not enough",  // 16
    L"Read DMA data failed",  // 17
    L"Write DMA data failed",  // 18
    L"Device open failed",  // 19
    L"Device init failed",  // 20
    L"Device read open failed",  // 21
    L"Device write open failed",  // 22
    L"Param size is error",  // 23
    L"Device does not support",  // 24
    L"Unknow device",  // 25
    L"No more cache",  // 26
    L"Create BB interrupt failed",  // 27
    L"Card is open",  // 28
    nullptr,  // 29
    L"Time out",  // 30
    L"No cross api service",  // 31
    L"Socket error",  // 32
    L"Control cmd no replay",  // 33
    L"Drop frame by frame counter",  // 34
    L"Device has been removed",  // 35
    L"Device has no SerialNumber",  // 36
    L"Set DMA interrupt failed",  // 37
    L"Unknown Command",  // 38
};

// Broadcast standards 1 to 70 in the card's order.
const wchar_t* const kBroadcastNames[] = {
    L"486I 59.94",  // 1
    L"576I 50",  // 2
    L"1024 x 768 50P",  // 3
    L"1024 x 768 60P",  // 4
    L"1024 x 768 70P",  // 5
    L"1024 x 768 75P",  // 6
    L"720P 23.98",  // 7
    L"720P 24",  // 8
    L"720P 25",  // 9
    L"720P 29.97",  // 10
    L"720P 30",  // 11
    L"720P 50",  // 12
    L"720P 59.94",  // 13
    L"720P 60",  // 14
    L"1035I 59.94",  // 15
    L"1035I 60",  // 16
    L"1080I 50",  // 17
    L"1080I 59.94",  // 18
    L"1080I 60",  // 19
    L"1080P 50 LinkB",  // 20
    L"1080P 59.94 LinkB",  // 21
    L"1080P 60 LinkB",  // 22
    L"1080P 23.98",  // 23
    L"1080P 24",  // 24
    L"1080P 25",  // 25
    L"1080P 29.97",  // 26
    L"1080P 30",  // 27
    L"1080P 50",  // 28
    L"1080P 59.94",  // 29
    L"1080P 60",  // 30
    L"1080P 23.98 DCI",  // 31
    L"1080P 24 DCI",  // 32
    L"1080P 25 DCI",  // 33
    L"1080P 29.97 DCI",  // 34
    L"1080P 30 DCI",  // 35
    L"1080P 50 DCI",  // 36
    L"1080P 59.94 DCI",  // 37
    L"1080P 60 DCI",  // 38
    L"2160P 23.98",  // 39
    L"2160P 24",  // 40
    L"2160P 25",  // 41
    L"2160P 29.97",  // 42
    L"2160P 30",  // 43
    L"2160P 50",  // 44
    L"2160P 59.94",  // 45
    L"2160P 60",  // 46
    L"2160P 23.98 DCI",  // 47
    L"2160P 24 DCI",  // 48
    L"2160P 25 DCI",  // 49
    L"2160P 29.97 DCI",  // 50
    L"2160P 30 DCI",  // 51
    L"2160P 50 DCI",  // 52
    L"2160P 59.94 DCI",  // 53
    L"2160P 60 DCI",  // 54
    L"4320P 23.98",  // 55
    L"4320P 24",  // 56
    L"4320P 25",  // 57
    L"4320P 29.97",  // 58
    L"4320P 30",  // 59
    L"4320P 50",  // 60
    L"4320P 59.94",  // 61
    L"4320P 60",  // 62
    L"4320P 23.98 DCI",  // 63
    L"4320P 24 DCI",  // 64
    L"4320P 25 DCI",  // 65
    L"4320P 29.97 DCI",  // 66
    L"4320P 30 DCI",  // 67
    L"4320P 50 DCI",  // 68
    L"4320P 59.94 DCI",  // 69
    L"4320P 60 DCI",  // 70
};

struct SPECIAL_NAME {
    int id;
    const wchar_t* name;
};

const SPECIAL_NAME kSpecialNames[] = {
    {VIDEO_STANDARD_ASI, L"ASI"},
    {VIDEO_STANDARD_NON_STANDARD, L"Non Standard"},
    {VIDEO_STANDARD_800X600_P60, L"800x600 P60"},
};

}  // namespace

const wchar_t* GetCardErrorText(int code) {
    const wchar_t* text = TableAt(kErrorTexts, code, nullptr);
    return text ? text : L"Unknown error";
}

const wchar_t* GetVideoStandardName(int id) {
    const wchar_t* name = TableAt(kBroadcastNames, id - 1, nullptr);
    for (const SPECIAL_NAME& s : kSpecialNames) {
        if (s.id == id) name = s.name;
    }
    return name ? name : L"Unknow";
}

void GetVideoFormatName(wchar_t* buffer, int size, const ZRAPI_VIDEO_INFO* info) {
    if (buffer == nullptr || info == nullptr || size <= 0) return;
    if (info->video_standard != VIDEO_STANDARD_NON_STANDARD) {
        swprintf(buffer, size_t(size), L"%ls", GetVideoStandardName(int(info->video_standard)));
        return;
    }
    int w = int(info->width), h = int(info->height);
    // An interlaced signal is named by its field rate.
    int factor = info->progressive ? 1 : 2;
    wchar_t scan = info->progressive ? L'P' : L'I';
    if (info->rate_den == 1)
        swprintf(buffer, size_t(size), L"%dx%d_%lc%d", w, h, scan, int(info->rate_num) * factor);
    else
        swprintf(buffer, size_t(size), L"%dx%d_%lc%.2f", w, h, scan, double(info->frame_rate) * factor);
}
