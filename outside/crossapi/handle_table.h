// THandleTable_t: the handles that the library gives out for one kind of object (card, capture
// or send). A handle names a slot, the slot's generation and the table's kind, so that a stale
// handle, a handle of another kind or any other value is refused without being dereferenced.
// Every operation takes the table's lock; objects are CRefCounted_t.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "outside/crossapi/ref_counted.h"
#include "service/lock.h"

template <class T>
class THandleTable_t {
public:
    // A card handle for every port of a full system (a host may open one per port), and more.
    enum { SLOTS = 128 };

    // kind: 1 to 15, different for each table.
    explicit THandleTable_t(uint32_t kind) : m_nKind(kind), m_bClosed(false), m_slots() {}
    ~THandleTable_t() { CloseAll(); }
    THandleTable_t(const THandleTable_t&) = delete;
    THandleTable_t& operator=(const THandleTable_t&) = delete;

    // Adds object with a reference of its own; NULL when the table is full or closed.
    ZRAPI_HANDLE Add(T* object) {
        ATLock_t hold(&m_lock);
        if (m_bClosed) return nullptr;
        for (uint32_t i = 0; i < SLOTS; ++i) {
            SLOT& s = m_slots[i];
            if (s.object) continue;
            object->AddRef();
            s.object = object;
            s.generation = (s.generation + 1) & kGenerationMask;
            return Encode(i, s.generation);
        }
        return nullptr;
    }

    // The object with a reference for the caller, or NULL.
    T* Find(ZRAPI_HANDLE handle) {
        ATLock_t hold(&m_lock);
        SLOT* s = Lookup(handle);
        if (!s) return nullptr;
        s->object->AddRef();
        return s->object;
    }

    // Takes the object out; the table's reference passes to the caller. NULL when unknown.
    T* Take(ZRAPI_HANDLE handle) {
        ATLock_t hold(&m_lock);
        SLOT* s = Lookup(handle);
        if (!s) return nullptr;
        T* object = s->object;
        s->object = nullptr;
        return object;
    }

    // Takes out one object that matches (the caller gets the table's reference); NULL when
    // none does.
    template <class F>
    T* TakeIf(F match) {
        ATLock_t hold(&m_lock);
        for (SLOT& s : m_slots) {
            if (!s.object || !match(*s.object)) continue;
            T* object = s.object;
            s.object = nullptr;
            return object;
        }
        return nullptr;
    }
    T* TakeAny() {
        return TakeIf([](const T&) { return true; });
    }

    // Whether an object matches (under the table's lock).
    template <class F>
    bool Any(F match) {
        ATLock_t hold(&m_lock);
        for (SLOT& s : m_slots) {
            if (s.object && match(*s.object)) return true;
        }
        return false;
    }

    // No more Add from now on.
    void Close() {
        ATLock_t hold(&m_lock);
        m_bClosed = true;
    }

private:
    struct SLOT {
        T* object;
        uint32_t generation;
    };

    static const uint32_t kGenerationMask = 0xFFF;
    static const uint32_t kSlotMask = 0xFFF;
    static_assert(SLOTS >= ZRAPI_MAX_CARDS * ZRAPI_MAX_PORTS, "a handle for every port");
    static_assert(SLOTS <= kSlotMask, "slot + 1 fits the handle's slot bits");

    // kind in bits 24 to 27, generation in bits 12 to 23, slot + 1 in bits 0 to 11.
    ZRAPI_HANDLE Encode(uint32_t slot, uint32_t generation) const {
        return reinterpret_cast<ZRAPI_HANDLE>(uintptr_t(m_nKind << 24 | generation << 12 | (slot + 1)));
    }

    SLOT* Lookup(ZRAPI_HANDLE handle) {
        uintptr_t v = reinterpret_cast<uintptr_t>(handle);
        if ((v >> 24) != m_nKind) return nullptr;
        uint32_t slot = uint32_t(v & kSlotMask);
        if (slot == 0 || slot > SLOTS) return nullptr;
        SLOT& s = m_slots[slot - 1];
        if (!s.object || s.generation != ((v >> 12) & kGenerationMask)) return nullptr;
        return &s;
    }

    void CloseAll() {
        while (T* object = TakeAny()) object->Release();
    }

    TLock_t m_lock;
    uint32_t m_nKind;
    bool m_bClosed;
    SLOT m_slots[SLOTS];
};
