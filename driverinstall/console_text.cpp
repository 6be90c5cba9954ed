/*
 * Passes all formatting through one bounded helper, so callers get either the whole text or a
 * refusal, not a shortened path. The joiners add a printed message to that refusal, and the
 * remaining functions only examine names.
 */
#include "driverinstall/console_text.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace {

bool FormatList(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
    int n = vswprintf(buffer, size, format, args);
    // vswprintf answers a negative number when the text does not fit, so that case and a format
    // error end the same way.
    if (n >= 0 && size_t(n) < size) return true;
    buffer[0] = L'\0';
    return false;
}

}  // namespace

bool FormatChecked(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    bool fits = FormatList(buffer, size, format, args);
    va_end(args);
    return fits;
}

void Say(const wchar_t* format, ...) {
    // Room for the longest message: two composed paths and the message's own words.
    wchar_t text[1024];
    va_list args;
    va_start(args, format);
    bool fits = FormatList(text, 1024, format, args);
    va_end(args);
    // Printed with fputws, so percent signs in the finished text are not read as formats again.
    fputws(fits ? text : L"[message too long]\n", stdout);
}

bool JoinPath(wchar_t* out, const wchar_t* folder, const wchar_t* name) {
    if (FormatChecked(out, MAX_PATH, L"%ls\\%ls", folder, name)) return true;
    Say(L"path too long: %ls\\%ls \n", folder, name);
    return false;
}

bool JoinName(wchar_t* out, size_t size, const wchar_t* first, const wchar_t* second) {
    if (FormatChecked(out, size, L"%ls.%ls", first, second)) return true;
    Say(L"INF name too long: %ls.%ls \n", first, second);
    return false;
}

const wchar_t* FileNamePart(const wchar_t* path) {
    // A path without separators is returned whole, and one ending in a separator gives an empty
    // name.
    const wchar_t* part = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') part = p + 1;
    return part;
}

// "..": refused, as nothing follows the dots; "..a" passes.
bool IsPlainName(const wchar_t* name) {
    if (!name[0] || wcspbrk(name, L"\\/:")) return false;
    // Windows drops trailing dots and blanks, so such a name means the folder itself or its parent.
    return name[wcsspn(name, L". ")] != L'\0';
}

bool ListHas(const NameList& list, const wchar_t* name) {
    for (const std::wstring& entry : list)
        if (_wcsicmp(entry.c_str(), name) == 0) return true;
    return false;
}
