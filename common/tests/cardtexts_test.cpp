/*
 * Pins the exact wording of the card's error texts, standard names and format names, and the
 * bounds of the buffer the format name is written to. The tests run tables of cases through the
 * three lookup functions, and NonStandard builds the video records for which the name has to be
 * composed from size, scan and rate.
 */
#include "common/cardtexts.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// The texts are compared character by character, so their odd spelling is part of what is
// expected. Codes 6 and 29 lie between known codes, 39 follows the last known one, and -1 and
// 0x7FFFFFFF check values far outside.
TEST(CardTextsTest, ErrorTexts) {
    struct {
        int code;
        const wchar_t* text;
    } cases[] = {
        {0, L"No error"},
        {1, L"System Resource Does't initialize"},
        {5, L"Function param error"},
        {7, L"This port is capturing"},
        {28, L"Card is open"},
        {30, L"Time out"},
        {38, L"Unknown Command"},
        {6, L"Unknown error"},
        {29, L"Unknown error"},
        {39, L"Unknown error"},
        {-1, L"Unknown error"},
        {0x7FFFFFFF, L"Unknown error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetCardErrorText(c.code), c.text) << c.code;
}

// The unknown ids sit at the edges: 0 and 71 around the run from 1 to 70, 4095 and 4099 around the
// block from 4096 to 4098.
TEST(CardTextsTest, StandardNames) {
    struct {
        int id;
        const wchar_t* name;
    } cases[] = {
        {1, L"486I 59.94"},     {2, L"576I 50"},           {3, L"1024 x 768 50P"}, {6, L"1024 x 768 75P"},
        {7, L"720P 23.98"},     {14, L"720P 60"},          {15, L"1035I 59.94"},   {19, L"1080I 60"},
        {20, L"1080P 50 LinkB"}, {23, L"1080P 23.98"},     {30, L"1080P 60"},      {31, L"1080P 23.98 DCI"},
        {46, L"2160P 60"},      {54, L"2160P 60 DCI"},     {55, L"4320P 23.98"},   {70, L"4320P 60 DCI"},
        {4096, L"ASI"},         {4097, L"Non Standard"},   {4098, L"800x600 P60"}, {0, L"Unknow"},
        {71, L"Unknow"},        {-5, L"Unknow"},           {4095, L"Unknow"},      {4099, L"Unknow"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetVideoStandardName(c.id), c.name) << c.id;
}

// Id 4097 is the one that makes GetVideoFormatName describe the signal itself instead of giving
// the table's "Non Standard".
ZRAPI_VIDEO_INFO NonStandard(uint32_t w, uint32_t h, uint32_t progressive, uint16_t num, uint16_t den, float fps) {
    ZRAPI_VIDEO_INFO info = {};
    info.video_standard = 4097;
    info.width = w;
    info.height = h;
    info.progressive = progressive;
    info.rate_num = num;
    info.rate_den = den;
    info.frame_rate = fps;
    return info;
}

// Interlaced names carry the field rate, twice the frame rate: 25 gives I50 and 29.97 gives
// I59.94. Progressive names keep the frame rate, and whole rates show no decimals.
TEST(CardTextsTest, FormatNames) {
    struct {
        ZRAPI_VIDEO_INFO info;
        const wchar_t* name;
    } cases[] = {
        {NonStandard(1280, 720, 1, 60, 1, 60.0f), L"1280x720_P60"},
        {NonStandard(1280, 720, 1, 60000, 1001, 59.94f), L"1280x720_P59.94"},
        {NonStandard(1920, 1080, 0, 25, 1, 25.0f), L"1920x1080_I50"},
        {NonStandard(1920, 1080, 0, 30000, 1001, 29.97f), L"1920x1080_I59.94"},
    };
    for (const auto& c : cases) {
        wchar_t buffer[255];
        GetVideoFormatName(buffer, 255, &c.info);
        EXPECT_STREQ(buffer, c.name);
    }
    // Size and rate stay zero here, so the expected name can only come from the standard id.
    ZRAPI_VIDEO_INFO standard = {};
    standard.video_standard = 25;
    wchar_t buffer[255];
    GetVideoFormatName(buffer, 255, &standard);
    EXPECT_STREQ(buffer, L"1080P 25");
    standard.video_standard = 0;
    GetVideoFormatName(buffer, 255, &standard);
    EXPECT_STREQ(buffer, L"Unknow");
}

TEST(CardTextsTest, FormatNameStaysInsideASmallBuffer) {
    ZRAPI_VIDEO_INFO info = NonStandard(1920, 1080, 1, 60, 1, 60.0f);
    // The array is larger than the size passed on, so the marks behind the first five characters
    // show a write past the limit; the full name, 1920x1080_P60, needs 13 characters and a
    // terminator.
    wchar_t buffer[8];
    wmemset(buffer, L'#', 8);
    GetVideoFormatName(buffer, 5, &info);
    EXPECT_EQ(buffer[5], L'#');
    EXPECT_EQ(buffer[6], L'#');
    // A null buffer or null info has to be tolerated; the test passes by getting through both
    // calls.
    GetVideoFormatName(nullptr, 5, &info);
    GetVideoFormatName(buffer, 5, nullptr);
}

}  // namespace
