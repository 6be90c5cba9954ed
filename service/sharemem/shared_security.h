// SharedSecurity_t: the security of the service's named objects. Every user of the machine may
// use an object as `everyone` allows; the system account and the administrators get `full`;
// nobody else may change its security or owner. Not inheritable.
#pragma once

#include <windows.h>

class SharedSecurity_t {
public:
    SharedSecurity_t(DWORD everyone, DWORD full);
    ~SharedSecurity_t();
    SharedSecurity_t(const SharedSecurity_t&) = delete;
    SharedSecurity_t& operator=(const SharedSecurity_t&) = delete;

    // NULL when the descriptor could not be built.
    SECURITY_ATTRIBUTES* Get() { return m_pBlock != nullptr ? &m_attributes : nullptr; }

private:
    SECURITY_ATTRIBUTES m_attributes;
    void* m_pBlock;  // LocalAlloc: the descriptor followed by its DACL
};

// What every user may do with a mapping (map it for reading and writing), with a mapping that
// only the service writes (map it for reading), with an event (wait on it, set and reset it) and
// with a mutex (wait on it and release it).
enum : DWORD {
    SHARED_MAPPING_USER_ACCESS = FILE_MAP_READ | FILE_MAP_WRITE,
    SHARED_TABLE_USER_ACCESS = FILE_MAP_READ,
    SHARED_EVENT_USER_ACCESS = SYNCHRONIZE | EVENT_MODIFY_STATE,
    SHARED_MUTEX_USER_ACCESS = SYNCHRONIZE | MUTEX_MODIFY_STATE,
};
