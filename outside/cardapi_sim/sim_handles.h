// Card, capture and send handles: indexes into one table, checked by kind and generation, so
// that a stale or foreign handle is refused and never dereferenced.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "service/lock.h"

enum SIM_KIND { SIM_KIND_CARD = 1, SIM_KIND_CAPTURE = 2, SIM_KIND_SEND = 3 };

// An object behind a handle; reference counted, deleted with its last reference.
class CSimObject {
public:
    explicit CSimObject(SIM_KIND kind) : m_nRefs(1), m_eKind(kind) {}
    CSimObject(const CSimObject&) = delete;
    CSimObject& operator=(const CSimObject&) = delete;

    void AddRef() { InterlockedIncrement(&m_nRefs); }
    void Release() {
        if (InterlockedDecrement(&m_nRefs) == 0) delete this;
    }
    SIM_KIND Kind() const { return m_eKind; }

protected:
    virtual ~CSimObject() = default;

private:
    volatile LONG m_nRefs;
    SIM_KIND m_eKind;
};

class CSimHandleTable {
public:
    enum { kEntries = 256 };
    CSimHandleTable();
    // The table takes a reference of its own; 0 when it is full.
    ZRAPI_HANDLE Insert(CSimObject* object);
    // The object with a new reference, or NULL when the handle is not a live one of that kind.
    CSimObject* Acquire(ZRAPI_HANDLE handle, SIM_KIND kind);
    // Takes the entry out and hands over the table's reference; NULL as for Acquire.
    CSimObject* Take(ZRAPI_HANDLE handle, SIM_KIND kind);
    // Drops every entry with its reference.
    void Clear();

private:
    struct ENTRY {
        CSimObject* object;
        uint32_t generation;
    };
    // The entry index that a live handle of that kind names, or -1.
    int Find(ZRAPI_HANDLE handle, SIM_KIND kind) const;

    TLock_t m_lock;
    ENTRY m_entries[kEntries];
};
