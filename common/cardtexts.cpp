/*
 * Turns card result codes, video standard ids and a port's media information into display text.
 * Error texts come from a table in which a row's position must equal its code, a rule checked
 * while compiling. Standard names come from the shared standards table, and the format name uses
 * the same lookup unless the signal is non-standard; then it is composed from size, scan and rate.
 * An unknown code or id gives a fixed fallback text, so callers can print the result without a
 * check.
 */
#include "common/cardtexts.h"

#include <cstdio>
#include <cwchar>

#include "cardapi/zrresult.h"
#include "common/table_lookup.h"
#include "common/videostandards.h"

namespace {
struct ERROR_TEXT {
    int code;
    const wchar_t* text;  // nullptr: no text of its own
};

constexpr ERROR_TEXT kErrorTexts[] = {
    {ZR_OK, L"No error"},
    {ZR_ERR_NOT_INITIALISED, L"System Resource Does't initialize"},
    {ZR_ERR_INITIALISED, L"System Resource had initialized"},
    {ZR_ERR_DRIVER_NOT_LOADED, L"Device driver not loaded"},
    {ZR_ERR_MEMORY, L"Memory error"},
    {ZR_ERR_PARAM, L"Function param error"},
    {ZR_ERR_PORT_CLOSED, nullptr},
    {ZR_ERR_PORT_CAPTURING, L"This port is capturing"},
    {ZR_ERR_PORT_SENDING, L"This port is sending"},
    {ZR_ERR_NO_CAPTURE, L"This port does not support capture"},
    {ZR_ERR_NO_SEND, L"This port does not support send"},
    {ZR_ERR_NO_SIMUL, L"This port does not support simul"},
    {ZR_ERR_IO_CONTROL, L"DeviceIoControl return FALSE"},
    {ZR_ERR_SYNC_STANDARD, L"Broadcast standard can not be synchronized with the synchronous standard"},
    {ZR_ERR_WRITE_EROM, L"Write EROM failed"},
    {ZR_ERR_VIDEO_LENGTH, L"The length of video buffer not enough"},
    {ZR_ERR_AUDIO_LENGTH, L"The length of audio buffer not enough"},
    {ZR_ERR_READ_DMA, L"Read DMA data failed"},
    {ZR_ERR_WRITE_DMA, L"Write DMA data failed"},
    {ZR_ERR_DEVICE_OPEN, L"Device open failed"},
    {ZR_ERR_DEVICE_INIT, L"Device init failed"},
    {ZR_ERR_DEVICE_READ_OPEN, L"Device read open failed"},
    {ZR_ERR_DEVICE_WRITE_OPEN, L"Device write open failed"},
    {ZR_ERR_PARAM_SIZE, L"Param size is error"},
    {ZR_ERR_NOT_SUPPORTED, L"Device does not support"},
    {ZR_ERR_UNKNOWN_DEVICE, L"Unknow device"},
    {ZR_ERR_NO_CACHE, L"No more cache"},
    {ZR_ERR_BB_INTERRUPT, L"Create BB interrupt failed"},
    {ZR_ERR_CARD_OPEN, L"Card is open"},
    {ZR_ERR_RESERVED, nullptr},
    {ZR_ERR_TIME_OUT, L"Time out"},
    {ZR_ERR_NO_SERVICE, L"No cross api service"},
    {ZR_ERR_SOCKET, L"Socket error"},
    {ZR_ERR_CONTROL_NO_REPLY, L"Control cmd no replay"},
    {ZR_ERR_FRAME_DROPPED, L"Drop frame by frame counter"},
    {ZR_ERR_DEVICE_REMOVED, L"Device has been removed"},
    {ZR_ERR_NO_SERIAL, L"Device has no SerialNumber"},
    {ZR_ERR_DMA_INTERRUPT, L"Set DMA interrupt failed"},
    {ZR_ERR_UNKNOWN_COMMAND, L"Unknown Command"},
};

// Evaluated by the compiler, so a misplaced row stops the build: with the rows of codes 7 and 8
// swapped, index 7 fails. A table that is too short fails too, because reading past its end is not
// a constant expression.
constexpr bool OneRowPerCode() {
    for (int code = 0; code < ZR_RESULT_COUNT; ++code) {
        if (kErrorTexts[code].code != code) return false;
    }
    // The loop does not look past the last code; this comparison rejects surplus rows.
    return sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == ZR_RESULT_COUNT;
}
static_assert(OneRowPerCode(), "a row for every card result code, in code order");

}  // namespace

const wchar_t* GetCardErrorText(int code) {
    // The fallback row has no text, so a code outside the table ends like codes 6 and 29, whose
    // rows hold nullptr.
    const wchar_t* text = TableAt(kErrorTexts, code, ERROR_TEXT{code, nullptr}).text;
    return text ? text : L"Unknown error";
}

const wchar_t* GetVideoStandardName(int id) {
    const VIDEO_STANDARD_ROW* row = FindVideoStandard(id);
    return row ? row->name : L"Unknow";
}

void GetVideoFormatName(wchar_t* buffer, int size, const ZRAPI_VIDEO_INFO* info) {
    // On these inputs the buffer is left untouched, not even terminated. size counts wide
    // characters, including the terminator.
    if (buffer == nullptr || info == nullptr || size <= 0) return;
    if (info->video_standard != VIDEO_STANDARD_NON_STANDARD) {
        swprintf(buffer, size_t(size), L"%ls", GetVideoStandardName(int(info->video_standard)));
        return;
    }
    int w = int(info->width), h = int(info->height);
    // An interlaced signal is named by its field rate.
    int factor = info->progressive ? 1 : 2;
    wchar_t scan = info->progressive ? L'P' : L'I';
    // A denominator of 1 means a whole rate, printed without decimals: rate_num 25, interlaced,
    // gives 25 * 2 and "I50". Otherwise frame_rate is used with two decimals: 29.97 interlaced
    // gives "I59.94".
    if (info->rate_den == 1)
        swprintf(buffer, size_t(size), L"%dx%d_%lc%d", w, h, scan, int(info->rate_num) * factor);
    else
        swprintf(buffer, size_t(size), L"%dx%d_%lc%.2f", w, h, scan, double(info->frame_rate) * factor);
}
