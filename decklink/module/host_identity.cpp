/*
 * Identifies the running executable and decides from its name and product version whether it needs
 * compatibility behaviour. ReadHostIdentity stores the lower-case file name and has
 * ReadModuleVersion load the version resource, which ReadVersionBlock takes apart.
 * HostNeedsCompatibility then matches the name against kHostRules, so it has to run after the
 * globals are filled.
 */
#include "decklink/module/host_identity.h"

#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>

#include "decklink/module/global_state.h"

namespace {

struct HOST_RULE {
    const wchar_t* fragment;
    bool (*qualifies)(const uint16_t version[4]);
};

// The order counts: the first fragment found in the name decides, even when its version test
// fails. Fragments must be lower-case, as the host name is. The last rule ignores the second part:
// 2.0.289 qualifies, 2.5.288 does not, and 3.0.0 does.
const HOST_RULE kHostRules[] = {
    {L"livex", [](const uint16_t v[4]) { return v[0] >= 4; }},
    {L"vegas", [](const uint16_t v[4]) { return v[0] >= 22; }},
    {L"propresenter", [](const uint16_t v[4]) { return v[0] >= 18; }},
    {L"rpcserver", [](const uint16_t v[4]) { return v[0] > 2 || (v[0] == 2 && v[2] > 288); }},
};

// Takes the high word first: ms 0x00160001 and ls 0x00030004 give 22.1.3.4.
void SplitVersion(DWORD ms, DWORD ls, uint16_t out[4]) {
    out[0] = HIWORD(ms);
    out[1] = LOWORD(ms);
    out[2] = HIWORD(ls);
    out[3] = LOWORD(ls);
}

// "a.b.c.d": the decimal value of each of the first four pieces, in order.
void ParseVersionText(const wchar_t* text, uint16_t out[4]) {
    // A number ends at its first non-digit, and the next piece starts after the next dot:
    // "12.5b.7" gives 12, 5 and 7 and leaves the fourth part untouched.
    for (int part = 0; part < 4 && *text; ++part) {
        out[part] = uint16_t(wcstoul(text, nullptr, 10));
        const wchar_t* dot = wcschr(text, L'.');
        if (!dot) break;
        text = dot + 1;
    }
}

BOOL ReadVersionBlock(const BYTE* block, uint16_t file_version[4], uint16_t product_version[4]) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers returned by these queries lie inside block, so they are not freed and are valid
    // only as long as it is.
    if (!VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed || !length) return FALSE;
    SplitVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS, file_version);
    bool private_build = (fixed->dwFileFlags & VS_FF_PRIVATEBUILD) != 0;
    if (!private_build && (fixed->dwProductVersionMS || fixed->dwProductVersionLS)) {
        SplitVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS, product_version);
        return TRUE;
    }
    WORD* translation = nullptr;
    if (!VerQueryValueW(block, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        !translation || length < 2 * sizeof(WORD))
        return FALSE;
    wchar_t query[64];
    // The string table is named by language and code page in hexadecimal: 0x0409 and 0x04B0 give
    // \StringFileInfo\040904B0\ProductVersion.
    _snwprintf(query, 63, L"\\StringFileInfo\\%04X%04X\\ProductVersion", translation[0], translation[1]);
    query[63] = 0;
    wchar_t* text = nullptr;
    if (!VerQueryValueW(block, query, reinterpret_cast<void**>(&text), &length) || !text) return FALSE;
    ParseVersionText(text, product_version);
    return TRUE;
}

}  // namespace

BOOL ReadModuleVersion(const wchar_t* path, uint16_t file_version[4], uint16_t product_version[4]) {
    DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0) return FALSE;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    if (!block || !GetFileVersionInfoW(path, 0, size, block.get())) return FALSE;
    return ReadVersionBlock(block.get(), file_version, product_version);
}

bool HostNeedsCompatibility(const wchar_t* host_name, const uint16_t product_version[4]) {
    for (const HOST_RULE& rule : kHostRules)
        if (wcsstr(host_name, rule.fragment)) return rule.qualifies(product_version);
    return false;
}

void ReadHostIdentity() {
    wchar_t path[MAX_PATH + 1] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* slash = wcsrchr(path, L'\\');
    const wchar_t* name = slash ? slash + 1 : path;
    // Names over 49 characters are cut, so a fragment beyond that point is not matched.
    wcsncpy(g_szHostName, name, 49);
    g_szHostName[49] = 0;
    for (wchar_t* c = g_szHostName; *c; ++c) *c = wchar_t(towlower(*c));
    // The result can be ignored: on failure the product version keeps its initial zeros, which
    // pass none of the host rules.
    ReadModuleVersion(path, g_HostFileVersion, g_HostProductVersion);
}
