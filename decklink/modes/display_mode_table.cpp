/*
 * Translates between display modes and numeric video standards, and gives modes and pixel formats
 * printable names. The data sits in constant tables, and each query is a linear scan that stops at
 * the first matching row. Nothing is written after the tables are set up, so the queries share no
 * changing state and can be called in any order and from any thread. The name table lists more
 * modes than the standard map does: an 8K mode has a name but no standard.
 */
#include "decklink/modes/display_mode_table.h"

namespace {

// One pairing that is read in both directions: DisplayModeStandard searches by mode,
// StandardDisplayMode by number. A row added to the map therefore serves both lookups, and a
// number used twice would make the reverse lookup return the earlier row.
struct MODE_STANDARD {
    BMDDisplayMode mode;
    uint32_t standard;
};

// In the order of the display modes' codes, so that a standard's first entry is found first.
const MODE_STANDARD kDisplayModeMap[] = {
    {bmdModeHD1080p2398, 23}, {bmdModeHD1080p24, 24},   {bmdMode2kDCI2398, 31},   {bmdMode2kDCI24, 32},
    {bmdMode2kDCI25, 33},     {bmdMode2kDCI2997, 34},   {bmdMode2kDCI30, 35},     {bmdMode2kDCI50, 36},
    {bmdMode2kDCI5994, 37},   {bmdMode2kDCI60, 38},     {bmdMode4kDCI2398, 47},   {bmdMode4kDCI24, 48},
    {bmdMode4kDCI25, 49},     {bmdMode4kDCI2997, 50},   {bmdMode4kDCI30, 51},     {bmdMode4kDCI50, 52},
    {bmdMode4kDCI5994, 53},   {bmdMode4kDCI60, 54},     {bmdMode4K2160p2398, 39}, {bmdMode4K2160p24, 40},
    {bmdMode4K2160p25, 41},   {bmdMode4K2160p2997, 42}, {bmdMode4K2160p30, 43},   {bmdMode4K2160p50, 44},
    {bmdMode4K2160p5994, 45}, {bmdMode4K2160p60, 46},   {bmdModeHD1080i50, 17},   {bmdModeHD1080i5994, 18},
    {bmdModeHD1080i6000, 19}, {bmdModeHD1080p25, 25},   {bmdModeHD1080p2997, 26}, {bmdModeHD1080p30, 27},
    {bmdModeHD1080p50, 28},   {bmdModeHD1080p5994, 29}, {bmdModeHD1080p6000, 30}, {bmdModeHD720p50, 12},
    {bmdModeHD720p5994, 13},  {bmdModeHD720p60, 14},    {bmdModeNTSC, 1},         {bmdModePAL, 2},
};

// A row of a name table, generic over the code's type so that modes and pixel formats can share
// NameOf. The name is a string literal, which lives as long as the program.
template <class T>
struct CODE_NAME {
    T code;
    const char* name;
};

// The # operator turns the constant's own spelling into the text, so code and name cannot drift
// apart: bmdModePAL becomes {bmdModePAL, "bmdModePAL"}.
#define ZR_MODE_NAME(m) {m, #m}
// Being listed here says nothing about having a standard: bmdModeHD1080p48 is named but has no row
// in kDisplayModeMap. bmdModeUnknown has a row too, so it yields a name and not null.
const CODE_NAME<BMDDisplayMode> kDisplayModeNames[] = {
    ZR_MODE_NAME(bmdModeNTSC), ZR_MODE_NAME(bmdModeNTSC2398), ZR_MODE_NAME(bmdModePAL), ZR_MODE_NAME(bmdModeNTSCp),
    ZR_MODE_NAME(bmdModePALp), ZR_MODE_NAME(bmdModeHD1080p2398), ZR_MODE_NAME(bmdModeHD1080p24),
    ZR_MODE_NAME(bmdModeHD1080p25), ZR_MODE_NAME(bmdModeHD1080p2997), ZR_MODE_NAME(bmdModeHD1080p30),
    ZR_MODE_NAME(bmdModeHD1080p4795), ZR_MODE_NAME(bmdModeHD1080p48), ZR_MODE_NAME(bmdModeHD1080p50),
    ZR_MODE_NAME(bmdModeHD1080p5994), ZR_MODE_NAME(bmdModeHD1080p6000), ZR_MODE_NAME(bmdModeHD1080p9590),
    ZR_MODE_NAME(bmdModeHD1080p96), ZR_MODE_NAME(bmdModeHD1080p100), ZR_MODE_NAME(bmdModeHD1080p11988),
    ZR_MODE_NAME(bmdModeHD1080p120), ZR_MODE_NAME(bmdModeHD1080i50), ZR_MODE_NAME(bmdModeHD1080i5994),
    ZR_MODE_NAME(bmdModeHD1080i6000), ZR_MODE_NAME(bmdModeHD720p50), ZR_MODE_NAME(bmdModeHD720p5994),
    ZR_MODE_NAME(bmdModeHD720p60), ZR_MODE_NAME(bmdMode2k2398), ZR_MODE_NAME(bmdMode2k24),
    ZR_MODE_NAME(bmdMode2k25), ZR_MODE_NAME(bmdMode2kDCI2398), ZR_MODE_NAME(bmdMode2kDCI24),
    ZR_MODE_NAME(bmdMode2kDCI25), ZR_MODE_NAME(bmdMode2kDCI2997), ZR_MODE_NAME(bmdMode2kDCI30),
    ZR_MODE_NAME(bmdMode2kDCI4795), ZR_MODE_NAME(bmdMode2kDCI48), ZR_MODE_NAME(bmdMode2kDCI50),
    ZR_MODE_NAME(bmdMode2kDCI5994), ZR_MODE_NAME(bmdMode2kDCI60), ZR_MODE_NAME(bmdMode2kDCI9590),
    ZR_MODE_NAME(bmdMode2kDCI96), ZR_MODE_NAME(bmdMode2kDCI100), ZR_MODE_NAME(bmdMode2kDCI11988),
    ZR_MODE_NAME(bmdMode2kDCI120), ZR_MODE_NAME(bmdMode4K2160p2398), ZR_MODE_NAME(bmdMode4K2160p24),
    ZR_MODE_NAME(bmdMode4K2160p25), ZR_MODE_NAME(bmdMode4K2160p2997), ZR_MODE_NAME(bmdMode4K2160p30),
    ZR_MODE_NAME(bmdMode4K2160p4795), ZR_MODE_NAME(bmdMode4K2160p48), ZR_MODE_NAME(bmdMode4K2160p50),
    ZR_MODE_NAME(bmdMode4K2160p5994), ZR_MODE_NAME(bmdMode4K2160p60), ZR_MODE_NAME(bmdMode4K2160p9590),
    ZR_MODE_NAME(bmdMode4K2160p96), ZR_MODE_NAME(bmdMode4K2160p100), ZR_MODE_NAME(bmdMode4K2160p11988),
    ZR_MODE_NAME(bmdMode4K2160p120), ZR_MODE_NAME(bmdMode4kDCI2398), ZR_MODE_NAME(bmdMode4kDCI24),
    ZR_MODE_NAME(bmdMode4kDCI25), ZR_MODE_NAME(bmdMode4kDCI2997), ZR_MODE_NAME(bmdMode4kDCI30),
    ZR_MODE_NAME(bmdMode4kDCI4795), ZR_MODE_NAME(bmdMode4kDCI48), ZR_MODE_NAME(bmdMode4kDCI50),
    ZR_MODE_NAME(bmdMode4kDCI5994), ZR_MODE_NAME(bmdMode4kDCI60), ZR_MODE_NAME(bmdMode4kDCI9590),
    ZR_MODE_NAME(bmdMode4kDCI96), ZR_MODE_NAME(bmdMode4kDCI100), ZR_MODE_NAME(bmdMode4kDCI11988),
    ZR_MODE_NAME(bmdMode4kDCI120), ZR_MODE_NAME(bmdMode8K4320p2398), ZR_MODE_NAME(bmdMode8K4320p24),
    ZR_MODE_NAME(bmdMode8K4320p25), ZR_MODE_NAME(bmdMode8K4320p2997), ZR_MODE_NAME(bmdMode8K4320p30),
    ZR_MODE_NAME(bmdMode8K4320p4795), ZR_MODE_NAME(bmdMode8K4320p48), ZR_MODE_NAME(bmdMode8K4320p50),
    ZR_MODE_NAME(bmdMode8K4320p5994), ZR_MODE_NAME(bmdMode8K4320p60), ZR_MODE_NAME(bmdMode8kDCI2398),
    ZR_MODE_NAME(bmdMode8kDCI24), ZR_MODE_NAME(bmdMode8kDCI25), ZR_MODE_NAME(bmdMode8kDCI2997),
    ZR_MODE_NAME(bmdMode8kDCI30), ZR_MODE_NAME(bmdMode8kDCI4795), ZR_MODE_NAME(bmdMode8kDCI48),
    ZR_MODE_NAME(bmdMode8kDCI50), ZR_MODE_NAME(bmdMode8kDCI5994), ZR_MODE_NAME(bmdMode8kDCI60),
    ZR_MODE_NAME(bmdMode640x480p60), ZR_MODE_NAME(bmdMode800x600p60), ZR_MODE_NAME(bmdMode1440x900p50),
    ZR_MODE_NAME(bmdMode1440x900p60), ZR_MODE_NAME(bmdMode1440x1080p50), ZR_MODE_NAME(bmdMode1440x1080p60),
    ZR_MODE_NAME(bmdMode1600x1200p50), ZR_MODE_NAME(bmdMode1600x1200p60), ZR_MODE_NAME(bmdMode1920x1200p50),
    ZR_MODE_NAME(bmdMode1920x1200p60), ZR_MODE_NAME(bmdMode1920x1440p50), ZR_MODE_NAME(bmdMode1920x1440p60),
    ZR_MODE_NAME(bmdMode2560x1440p50), ZR_MODE_NAME(bmdMode2560x1440p60), ZR_MODE_NAME(bmdMode2560x1600p50),
    ZR_MODE_NAME(bmdMode2560x1600p60), ZR_MODE_NAME(bmdModeUnknown),
};
#undef ZR_MODE_NAME

// These names are typed by hand and lack the prefix that the mode names keep: bmdFormat8BitYUV
// reads "8BitYUV". The unspecified format is the exception that keeps the word Format, so a name
// cannot be derived from its constant by one rule.
const CODE_NAME<BMDPixelFormat> kPixelFormatNames[] = {
    {bmdFormatUnspecified, "FormatUnspecified"}, {bmdFormat8BitYUV, "8BitYUV"},
    {bmdFormat10BitYUV, "10BitYUV"},             {bmdFormat8BitBGRA, "8BitBGRA"},
    {bmdFormat10BitRGB, "10BitRGB"},             {bmdFormat12BitRGB, "12BitRGB"},
    {bmdFormat12BitRGBLE, "12BitRGBLE"},         {bmdFormat10BitRGBXLE, "10BitRGBXLE"},
    {bmdFormat10BitRGBX, "10BitRGBX"},           {bmdFormatH265, "H265"},
    {bmdFormatDNxHR, "DNxHR"},
};

// Taking the array by reference lets the compiler deduce N, so the tables need no end marker and a
// new row is found without further change. T is deduced from both arguments, so the code must have
// the table's own type.
template <class T, size_t N>
const char* NameOf(const CODE_NAME<T> (&table)[N], T code) {
    for (const CODE_NAME<T>& row : table)
        if (row.code == code) return row.name;
    // A code without a row gives null and not an empty string, so a caller must check before
    // printing it.
    return nullptr;
}
}  // namespace

// A mode without a row gives 0, which no row uses as its number, so 0 can be told from a real
// standard. For example bmdModePAL gives 2, while bmdMode8K4320p25 gives 0.
uint32_t DisplayModeStandard(BMDDisplayMode mode) {
    for (const MODE_STANDARD& row : kDisplayModeMap)
        if (row.mode == mode) return row.standard;
    return 0;
}

// Undoes DisplayModeStandard for every mode in the map, since each number there occurs once: 25
// leads back to bmdModeHD1080p25. A number without a row, 0 included, gives bmdModeUnknown.
BMDDisplayMode StandardDisplayMode(uint32_t video_standard) {
    for (const MODE_STANDARD& row : kDisplayModeMap)
        if (row.standard == video_standard) return row.mode;
    return bmdModeUnknown;
}

// The result points at static text that the caller must not free; null means the mode is not in
// the table.
const char* DisplayModeName(BMDDisplayMode mode) { return NameOf(kDisplayModeNames, mode); }

// Same contract as DisplayModeName, with null for a format not listed.
const char* PixelFormatName(BMDPixelFormat format) { return NameOf(kPixelFormatNames, format); }
