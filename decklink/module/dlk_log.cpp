/*
 * Formats a line into a stack buffer of 1024 characters, cutting longer text, and passes it on
 * with the tag. The level is tested first, so a suppressed line costs no formatting.
 */
#include "decklink/module/dlk_log.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "decklink/module/global_state.h"

namespace {
const char kTag[] = "@ZR_BMD_86@";
const wchar_t kWideTag[] = L"@ZR_BMD_86@";
const int kLineChars = 1024;
}  // namespace

bool DlkLogOn(int level) { return g_pLogger && g_nLogLevel >= level; }

void DlkLogA(int level, const char* format, ...) {
    if (!DlkLogOn(level)) return;
    char text[kLineChars];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text travels as an argument, so a percent sign in it is not read as a format
    // again.
    g_pLogger->LogA(kTag, "%s", text);
}

void DlkLogW(int level, const wchar_t* format, ...) {
    if (!DlkLogOn(level)) return;
    wchar_t text[kLineChars];
    va_list args;
    va_start(args, format);
    // Unlike vsnprintf, this call writes no terminator when the text fills the limit, hence the
    // zero set below.
    _vsnwprintf(text, kLineChars - 1, format, args);
    va_end(args);
    text[kLineChars - 1] = 0;
    g_pLogger->LogW(kWideTag, L"%ls", text);
}

void DlkWriteA(int level, const char* text) {
    if (DlkLogOn(level)) g_pLogger->WriteA(kTag, text);
}
