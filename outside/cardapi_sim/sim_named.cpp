#include "outside/cardapi_sim/sim_named.h"

#include <sddl.h>

namespace {

// System and administrators: all rights; everyone: read and write (map, wait, set).
const wchar_t kSharedSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;WD)";

class SHARED_SECURITY_t {
public:
    SHARED_SECURITY_t() : m_pDescriptor(nullptr) {
        ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedSddl, SDDL_REVISION_1, &m_pDescriptor, nullptr);
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = m_pDescriptor;
        m_attributes.bInheritHandle = FALSE;
    }
    ~SHARED_SECURITY_t() {
        if (m_pDescriptor) LocalFree(m_pDescriptor);
    }
    SHARED_SECURITY_t(const SHARED_SECURITY_t&) = delete;
    SHARED_SECURITY_t& operator=(const SHARED_SECURITY_t&) = delete;

    SECURITY_ATTRIBUTES* Get() { return m_pDescriptor ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_pDescriptor;
    SECURITY_ATTRIBUTES m_attributes;
};

}  // namespace

HANDLE CreateNamedMapping(const wchar_t* name, uint32_t size, void** view, bool* existed) {
    *view = nullptr;
    *existed = false;
    SHARED_SECURITY_t security;
    if (!security.Get()) return nullptr;
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE | SEC_COMMIT, 0, size, name);
    if (!h) return nullptr;
    *existed = GetLastError() == ERROR_ALREADY_EXISTS;
    *view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!*view) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

HANDLE CreateNamedEvent(const wchar_t* name, bool manual_reset) {
    SHARED_SECURITY_t security;
    if (!security.Get()) return nullptr;
    return CreateEventW(security.Get(), manual_reset ? TRUE : FALSE, FALSE, name);
}

HANDLE CreateNamedMutex(const wchar_t* name, bool* existed) {
    SHARED_SECURITY_t security;
    *existed = false;
    if (!security.Get()) return nullptr;
    HANDLE h = CreateMutexW(security.Get(), FALSE, name);
    *existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

void CloseNamedMapping(HANDLE* mapping, void** view) {
    if (*view) UnmapViewOfFile(*view);
    if (*mapping) CloseHandle(*mapping);
    *view = nullptr;
    *mapping = nullptr;
}
