/*
 * Maps handles to reference-counted objects under one lock. The table holds one reference for each
 * entry in use: Insert adds it, Take passes it to the caller and Clear releases it, while Acquire
 * adds another for its caller. Find does the matching and relies on the caller to hold the lock.
 */
#include "outside/cardapi_sim/sim_handles.h"

// A handle is generation << 32 | kind << 16 | index; the generation of an entry counts up
// whenever it is freed, so an old handle of a reused entry no longer matches.
static_assert(sizeof(ZRAPI_HANDLE) == 8, "the card API exists only for 64-bit code");

CSimHandleTable::CSimHandleTable() {
    for (ENTRY& e : m_entries) {
        e.object = nullptr;
        e.generation = 1;
    }
}

ZRAPI_HANDLE CSimHandleTable::Insert(CSimObject* object) {
    ATLock_t hold(&m_lock);
    for (int i = 0; i < kEntries; ++i) {
        ENTRY& e = m_entries[i];
        if (e.object) continue;
        object->AddRef();
        e.object = object;
        // Generation 1, kind 2 and index 3 give 0x0000000100020003.
        uint64_t value = uint64_t(e.generation) << 32 | uint64_t(object->Kind()) << 16 | uint64_t(i);
        return reinterpret_cast<ZRAPI_HANDLE>(value);
    }
    return nullptr;
}

int CSimHandleTable::Find(ZRAPI_HANDLE handle, SIM_KIND kind) const {
    uint64_t value = reinterpret_cast<uint64_t>(handle);
    uint64_t index = value & 0xFFFF;
    if (((value >> 16) & 0xFFFF) != uint64_t(kind) || index >= kEntries) return -1;
    const ENTRY& e = m_entries[index];
    if (!e.object || e.generation != uint32_t(value >> 32) || e.object->Kind() != kind) return -1;
    return int(index);
}

CSimObject* CSimHandleTable::Acquire(ZRAPI_HANDLE handle, SIM_KIND kind) {
    ATLock_t hold(&m_lock);
    int i = Find(handle, kind);
    if (i < 0) return nullptr;
    m_entries[i].object->AddRef();
    return m_entries[i].object;
}

CSimObject* CSimHandleTable::Take(ZRAPI_HANDLE handle, SIM_KIND kind) {
    ATLock_t hold(&m_lock);
    int i = Find(handle, kind);
    if (i < 0) return nullptr;
    CSimObject* object = m_entries[i].object;
    // No Release here, since the table's reference now belongs to the caller.
    m_entries[i].object = nullptr;
    // A wrapped generation skips 0, so the upper half of a handle is never zero and no valid
    // handle equals the nullptr that Insert returns when the table is full.
    if (++m_entries[i].generation == 0) m_entries[i].generation = 1;
    return object;
}

void CSimHandleTable::Clear() {
    ATLock_t hold(&m_lock);
    for (ENTRY& e : m_entries) {
        if (!e.object) continue;
        e.object->Release();
        e.object = nullptr;
        if (++e.generation == 0) e.generation = 1;
    }
}
