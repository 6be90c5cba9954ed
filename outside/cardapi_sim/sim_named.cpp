/*
 * Creates named mappings, events and mutexes that processes under other accounts can open. Each
 * creation builds a SHARED_SECURITY_t with the rights that everyone needs for that kind of object,
 * and gives up with NULL when the descriptor cannot be made. The descriptor lives until the
 * function returns, which is long enough because the system call has used it by then.
 */
#include "outside/cardapi_sim/sim_named.h"

#include <sddl.h>

#include <cwchar>

namespace {

// Everyone: exactly the rights that using the object needs (and reading its security).
const DWORD kMappingUse = READ_CONTROL | SECTION_QUERY | SECTION_MAP_READ | SECTION_MAP_WRITE;
// SYNCHRONIZE is for waiting, EVENT_MODIFY_STATE for setting and resetting.
const DWORD kEventUse = READ_CONTROL | SYNCHRONIZE | EVENT_MODIFY_STATE;
const DWORD kMutexUse = READ_CONTROL | SYNCHRONIZE | MUTEX_MODIFY_STATE;

// System and administrators: all rights; everyone: the rights of use given.
class SHARED_SECURITY_t {
public:
    explicit SHARED_SECURITY_t(DWORD everyone) : m_pDescriptor(nullptr) {
        wchar_t sddl[96];
        // For kEventUse the mask is 0x00020000 | 0x00100000 | 0x0002, so the last entry reads
        // (A;;0x00120002;;;WD).
        _snwprintf(sddl, 96, L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x%08lx;;;WD)", static_cast<unsigned long>(everyone));
        // _snwprintf writes no terminator when the text fills the buffer.
        sddl[95] = 0;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &m_pDescriptor, nullptr);
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = m_pDescriptor;
        m_attributes.bInheritHandle = FALSE;
    }
    ~SHARED_SECURITY_t() {
        if (m_pDescriptor) LocalFree(m_pDescriptor);
    }
    // A copy would free the same descriptor a second time.
    SHARED_SECURITY_t(const SHARED_SECURITY_t&) = delete;
    SHARED_SECURITY_t& operator=(const SHARED_SECURITY_t&) = delete;

    // Test the result before use: as an argument of a create call, NULL would mean default
    // security and not an error.
    SECURITY_ATTRIBUTES* Get() { return m_pDescriptor ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_pDescriptor;
    SECURITY_ATTRIBUTES m_attributes;
};

}  // namespace

HANDLE CreateNamedMapping(const wchar_t* name, uint32_t size, void** view, bool* existed) {
    *view = nullptr;
    *existed = false;
    SHARED_SECURITY_t security(kMappingUse);
    if (!security.Get()) return nullptr;
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE | SEC_COMMIT, 0, size, name);
    // The call succeeds for an existing name too and tells it only through GetLastError, which
    // must be read before another call changes it.
    if (!h) return nullptr;
    *existed = GetLastError() == ERROR_ALREADY_EXISTS;
    *view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
    // An existing mapping smaller than size ends here as well, since the view cannot reach beyond
    // it.
    if (!*view) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

HANDLE CreateNamedEvent(const wchar_t* name, bool manual_reset) {
    SHARED_SECURITY_t security(kEventUse);
    if (!security.Get()) return nullptr;
    return CreateEventW(security.Get(), manual_reset ? TRUE : FALSE, FALSE, name);
}

HANDLE CreateNamedMutex(const wchar_t* name, bool* existed) {
    SHARED_SECURITY_t security(kMutexUse);
    *existed = false;
    if (!security.Get()) return nullptr;
    // Created without ownership, so creator and opener alike have to wait for the mutex before
    // they hold it.
    HANDLE h = CreateMutexW(security.Get(), FALSE, name);
    *existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

void CloseNamedMapping(HANDLE* mapping, void** view) {
    // Each part is tested by itself and both are cleared afterwards, so a second call does
    // nothing.
    if (*view) UnmapViewOfFile(*view);
    if (*mapping) CloseHandle(*mapping);
    *view = nullptr;
    *mapping = nullptr;
}
