/*
 * Works out which models section of an INF fits the running system. RunningSystem reads the native
 * architecture and the real version, Applies parses one decoration and tests it against them, and
 * BestModelsDecoration keeps the highest-ranked one that passes. PlatformKeyNames gives the
 * fallback order for [Version] keys.
 */
#include "driverinstall/inf_decoration.h"

#include <cwchar>
#include <cwctype>

namespace {

struct ARCHITECTURE_NAME {
    WORD id;
    const wchar_t* name;
};

const ARCHITECTURE_NAME kArchitectures[] = {
    {PROCESSOR_ARCHITECTURE_AMD64, L"amd64"}, {PROCESSOR_ARCHITECTURE_INTEL, L"x86"},
    {PROCESSOR_ARCHITECTURE_ARM64, L"arm64"}, {PROCESSOR_ARCHITECTURE_ARM, L"arm"},
    {PROCESSOR_ARCHITECTURE_IA64, L"ia64"},
};

// A decoration that applies, with what ranks it.
struct DECORATION_RANK {
    DWORD version[3];  // major, minor, build
    bool architecture;
};

// A number field: empty gives 0; false when it is not a number.
bool ReadNumber(const wchar_t* begin, const wchar_t* end, int base, DWORD* value) {
    *value = 0;
    if (begin == end) return true;
    wchar_t text[16];
    // Fifteen characters and the NUL fit; with a longer field the whole decoration does not apply.
    if (end - begin >= 16) return false;
    wcsncpy(text, begin, end - begin);
    text[end - begin] = L'\0';
    // wcstoul would accept a sign or leading blanks, so a field such as "-1" is refused here.
    if (!iswdigit(text[0])) return false;
    wchar_t* stop = nullptr;
    *value = DWORD(wcstoul(text, &stop, base));
    return *stop == L'\0';
}

// The first part that differs decides, so 6.3.9600 is earlier than 10.0.0 although its build is
// higher.
bool Earlier(const DWORD (&a)[3], const DWORD (&b)[3]) {
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

// True when the decoration applies to the system, with its rank.
bool Applies(const wchar_t* decoration, const RUNNING_SYSTEM& system, DECORATION_RANK* rank) {
    if (_wcsnicmp(decoration, L"NT", 2) != 0) return false;
    const wchar_t* at = decoration + 2;
    const wchar_t* end = at + wcscspn(at, L".");
    rank->architecture = end != at;
    // The lengths must match as well, or "NTarm" would pass on arm64.
    if (rank->architecture && (size_t(end - at) != wcslen(system.architecture) ||
                               _wcsnicmp(at, system.architecture, end - at) != 0))
        return false;
    // major, minor, product type, suite mask, build
    DWORD fields[5] = {};
    // "NTamd64.10.0...16299" fills the fields with 10, 0, 0, 0, 16299: the two empty ones give 0,
    // which sets no condition. Base 0 lets product type and suite mask be written in hex, such as
    // 0x1.
    for (int i = 0; *end == L'.'; ++i) {
        if (i == 5) return false;
        at = end + 1;
        end = at + wcscspn(at, L".");
        if (!ReadNumber(at, end, i == 2 || i == 3 ? 0 : 10, &fields[i])) return false;
    }
    DWORD running[3] = {system.major, system.minor, system.build};
    rank->version[0] = fields[0];
    rank->version[1] = fields[1];
    rank->version[2] = fields[4];
    return !Earlier(running, rank->version) && (fields[2] == 0 || fields[2] == system.product_type) &&
           (system.suite_mask & fields[3]) == fields[3];
}

}  // namespace

RUNNING_SYSTEM RunningSystem() {
    RUNNING_SYSTEM system = {L"", 0, 0, 0, 0, 0};
    SYSTEM_INFO machine;
    GetNativeSystemInfo(&machine);
    for (const ARCHITECTURE_NAME& a : kArchitectures)
        if (a.id == machine.wProcessorArchitecture) system.architecture = a.name;
    // GetVersionExW tells a program without a manifest of a later system that it runs on 8.
    typedef LONG(WINAPI * RTL_GET_VERSION)(OSVERSIONINFOEXW*);
    auto get_version = reinterpret_cast<RTL_GET_VERSION>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    // If this fails the version stays 0.0.0, and a decoration that asks for a later one does not
    // apply.
    if (get_version && get_version(&version) == 0) {
        system.major = version.dwMajorVersion;
        system.minor = version.dwMinorVersion;
        system.build = version.dwBuildNumber;
        system.product_type = version.wProductType;
        system.suite_mask = version.wSuiteMask;
    }
    return system;
}

int BestModelsDecoration(const NameList& decorations, const RUNNING_SYSTEM& system) {
    int best = -1;
    DECORATION_RANK best_rank = {};
    for (size_t i = 0; i < decorations.size(); ++i) {
        DECORATION_RANK rank;
        if (!Applies(decorations[i].c_str(), system, &rank)) continue;
        // On amd64 10.0 the list "NTamd64", "NT.10.0", "NTamd64.10.0" is taken entry by entry: the
        // second for its later version, the third for naming the architecture at the same version.
        // A full tie keeps the one listed first.
        bool better = best < 0 || Earlier(best_rank.version, rank.version) ||
                      (!Earlier(rank.version, best_rank.version) && rank.architecture && !best_rank.architecture);
        if (!better) continue;
        best = int(i);
        best_rank = rank;
    }
    return best;
}

NameList PlatformKeyNames(const wchar_t* key, const wchar_t* architecture) {
    NameList names;
    // Without a known architecture this name would be the same as the plain .NT one below.
    if (architecture[0]) names.push_back(std::wstring(key) + L".NT" + architecture);
    names.push_back(std::wstring(key) + L".NT");
    names.push_back(key);
    return names;
}
