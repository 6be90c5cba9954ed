/*
 * Creates or opens named mappings, events and mutexes. Both public open calls go through OpenWith,
 * which closes what the object held, then creates a mapping for a nonzero size or opens one by
 * name for size 0. Creation first builds a SharedSecurity_t and gives up when that fails, so no
 * object is made with default security.
 */
#include "service/sharemem/share_mem.h"

#include <cstdarg>
#include <cwchar>

#include "service/sharemem/shared_security.h"

namespace {

const int kMutexNameChars = 255;

void DebugLine(const wchar_t* format, ...) {
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    vswprintf(line, sizeof(line) / sizeof(line[0]), format, args);
    va_end(args);
    OutputDebugStringW(line);
}

}  // namespace

bool CShareMem::Open(const wchar_t* name, uint32_t size, bool withMutex) {
    return OpenWith(name, size, withMutex, SHARED_MAPPING_USER_ACCESS);
}

bool CShareMem::OpenForReaders(const wchar_t* name, uint32_t size) {
    return OpenWith(name, size, false, SHARED_TABLE_USER_ACCESS);
}

bool CShareMem::OpenWith(const wchar_t* name, uint32_t size, bool withMutex, DWORD userAccess) {
    // Tested before Close, so a null name leaves the current mapping open.
    if (name == nullptr) return false;
    Close();
    bool opened = size != 0 ? _CreateShareMem(name, size, userAccess) : _OpenShareMem(name, userAccess);
    if (!opened) return false;
    // Must follow the helpers, because their Unmap resets the size to 0.
    if (size != 0) m_nSize = size;
    // Failing to get the mutex does not fail the open: m_hMutex just stays null, so a caller that
    // needs it has to check.
    if (withMutex) {
        wchar_t mutex_name[kMutexNameChars + 1];
        if (swprintf(mutex_name, kMutexNameChars + 1, L"%ls_MUTEX", name) > 0)
            m_hMutex = CreateGlobalMutex(mutex_name);
    }
    return true;
}

// Also clears up after a half-finished open, where the mapping handle exists but the view does
// not. The mutex is left to Close.
void CShareMem::Unmap() {
    if (m_pView != nullptr) UnmapViewOfFile(m_pView);
    if (m_hMapping != nullptr) CloseHandle(m_hMapping);
    m_pView = nullptr;
    m_hMapping = nullptr;
    m_nSize = 0;
}

void CShareMem::Close() {
    Unmap();
    if (m_hMutex != nullptr) {
        // Takes effect only if the calling thread owns the mutex; otherwise it fails and the
        // handle is closed all the same.
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
}

bool CShareMem::_CreateShareMem(const wchar_t* name, uint32_t size, DWORD userAccess) {
    if (name == nullptr || size == 0) return false;
    Unmap();
    SharedSecurity_t security(userAccess, SECTION_ALL_ACCESS);
    if (security.Get() == nullptr) return false;
    // A mapping of that name that still exists comes back as it is, contents included.
    m_hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE | SEC_COMMIT, 0, size, name);
    if (m_hMapping == nullptr) return false;
    // Fails on an existing mapping smaller than size: nothing is mapped past its end.
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    // On failure the mapping handle stays in m_hMapping until the next Unmap or Close.
    return m_pView != nullptr;
}

bool CShareMem::_OpenShareMem(const wchar_t* name, DWORD access) {
    Unmap();
    if (name == nullptr || name[0] == 0) return false;
    m_hMapping = OpenFileMappingW(access, TRUE, name);
    if (m_hMapping == nullptr) {
        DebugLine(L"CShareMem::_OpenShareMem OpenFileMapping %ls nullptr %d \n", name, int(GetLastError()));
        return false;
    }
    // Length 0 maps the whole mapping, as the opener by name does not give its size.
    m_pView = MapViewOfFile(m_hMapping, access, 0, 0, 0);
    if (m_pView == nullptr) {
        DebugLine(L"CShareMem::_OpenShareMem - MapViewOfFile nullptr %d \n", int(GetLastError()));
        return false;
    }
    return true;
}

HANDLE CreateGlobalEvent(BOOL manualReset, BOOL initialState, const wchar_t* name) {
    SharedSecurity_t security(SHARED_EVENT_USER_ACCESS, EVENT_ALL_ACCESS);
    if (security.Get() == nullptr) return nullptr;
    // If the event already exists, its handle is returned and manualReset and initialState have no
    // effect.
    return CreateEventW(security.Get(), manualReset, initialState, name);
}

HANDLE CreateGlobalMutex(const wchar_t* name) {
    SharedSecurity_t security(SHARED_MUTEX_USER_ACCESS, MUTEX_ALL_ACCESS);
    if (security.Get() == nullptr) return nullptr;
    return CreateMutexW(security.Get(), FALSE, name);
}
