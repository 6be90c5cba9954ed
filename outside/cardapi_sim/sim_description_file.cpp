#include "outside/cardapi_sim/sim_description_file.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "cardapi/zrresult.h"
#include "outside/cardapi_sim/simcard.h"

namespace {

const uint32_t kMaxDescriptionBytes = 1 << 20;

// The longest path of a module that the system gives, and its terminating NUL.
const DWORD kModulePathChars = 32768;

// simcard.ini beside this DLL, when the DLL's path can be had whole and that name fits in
// MAX_PATH characters with its NUL.
bool DefaultDescription(wchar_t* out) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&DefaultDescription), &self);
    wchar_t* module = new (std::nothrow) wchar_t[kModulePathChars];
    if (!module) return false;
    DWORD n = GetModuleFileNameW(self, module, kModulePathChars);
    const bool whole = n > 0 && n < kModulePathChars;
    while (whole && n > 0 && module[n - 1] != L'\\' && module[n - 1] != L'/') --n;
    const size_t name = std::wcslen(SIMCARD_DEFAULT_DESCRIPTION);
    const bool fits = whole && n + name < MAX_PATH;
    if (fits) {
        std::wmemcpy(out, module, n);
        std::wmemcpy(out + n, SIMCARD_DEFAULT_DESCRIPTION, name + 1);
    }
    delete[] module;
    return fits;
}

bool IsRelative(const wchar_t* path) {
    return path[0] != L'\\' && path[0] != L'/' && !(path[0] && path[1] == L':');
}

// Reads the whole file, by its size, as NUL-terminated text into *out. 0;
// ZR_ERR_DRIVER_NOT_LOADED when it cannot be read (GetLastError says why), ZR_ERR_MEMORY when
// it cannot be held, ZR_ERR_DEVICE_INIT when it is over kMaxDescriptionBytes or holds a NUL
// byte (text that could not be parsed whole); *problem then says which.
int ReadTextFile(const wchar_t* path, char** out, const char** problem) {
    *out = nullptr;
    *problem = "cannot be read";
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ZR_ERR_DRIVER_NOT_LOADED;
    LARGE_INTEGER size = {};
    char* text = nullptr;
    DWORD got = 0;
    int result = GetFileSizeEx(h, &size) ? ZR_OK : ZR_ERR_DRIVER_NOT_LOADED;
    if (!result && size.QuadPart > kMaxDescriptionBytes) {
        *problem = "is larger than 1 MiB";
        result = ZR_ERR_DEVICE_INIT;
    }
    if (!result && !(text = new (std::nothrow) char[size_t(size.QuadPart) + 1])) {
        *problem = "cannot be held in memory";
        result = ZR_ERR_MEMORY;
    }
    if (!result && (!ReadFile(h, text, DWORD(size.QuadPart), &got, nullptr) || got != size.QuadPart)) {
        result = ZR_ERR_DRIVER_NOT_LOADED;
    }
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!result) {
        text[got] = 0;
        if (std::strlen(text) != got) {
            *problem = "holds a NUL byte";
            result = ZR_ERR_DEVICE_INIT;
        }
    }
    if (result) {
        delete[] text;
        SetLastError(error);
        return result;
    }
    *out = text;
    return ZR_OK;
}

}  // namespace

bool CSimDescriptionFile::Locate() {
    m_szPath[0] = 0;
    wchar_t written[MAX_PATH];
    // A variable too long to hold names no file here: it is not taken for the one beside the DLL.
    const DWORD n = GetEnvironmentVariableW(SIMCARD_DESCRIPTION_VARIABLE, written, MAX_PATH);
    if (n >= MAX_PATH || (n == 0 && !DefaultDescription(written))) return false;
    const DWORD full = GetFullPathNameW(written, MAX_PATH, m_szPath, nullptr);
    if (full >= MAX_PATH) {
        m_szPath[0] = 0;
        return false;
    }
    if (full == 0) wcscpy(m_szPath, written);
    return true;
}

void CSimDescriptionFile::Resolve(const wchar_t* written, const wchar_t* default_suffix, wchar_t* out) const {
    const wchar_t* path = m_szPath;
    if (!written[0]) {  // beside the description, named after it
        const wchar_t* dot = std::wcsrchr(path, L'.');
        const wchar_t* slash = std::wcsrchr(path, L'\\');
        size_t stem = dot && (!slash || dot > slash) ? size_t(dot - path) : std::wcslen(path);
        _snwprintf(out, MAX_PATH, L"%.*ls%ls", int(stem), path, default_suffix);
    } else if (IsRelative(written)) {
        const wchar_t* slash = std::wcsrchr(path, L'\\');
        size_t folder = slash ? size_t(slash - path + 1) : 0;
        _snwprintf(out, MAX_PATH, L"%.*ls%ls", int(folder), path, written);
    } else {
        _snwprintf(out, MAX_PATH, L"%ls", written);
    }
    out[MAX_PATH - 1] = 0;
}

int CSimDescriptionFile::Load(SIM_DESCRIPTION* out, CSimLogger* logger) const {
    char* text = nullptr;
    const char* problem = nullptr;
    const int read = ReadTextFile(m_szPath, &text, &problem);
    if (read == ZR_ERR_DRIVER_NOT_LOADED) {
        logger->Printf("description %ls %s (error %lu)\n", m_szPath, problem, GetLastError());
        return read;
    }
    if (read) {
        logger->Printf("description %ls %s\n", m_szPath, problem);
        return read;
    }
    const char* body = std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
    SIM_PARSE_ERROR error;
    bool ok = ParseDescription(body, out, &error);
    delete[] text;
    if (!ok) {
        logger->Printf("description %ls line %d: %s\n", m_szPath, error.line, error.text);
        return ZR_ERR_DEVICE_INIT;
    }
    return ZR_OK;
}
