// CHeldCallbacks_t: what a host gave an output engine to call and to allocate with: the frame
// completion, audio and screen preview callbacks and the frame memory allocator, one reference
// held on each, replaced and taken under one lock. A taken object carries a reference of its
// own, so the host may replace it while the engine calls it.
#pragma once

#include <windows.h>

#include "DeckLinkAPI.h"
#include "decklink/engine/engine_lock.h"

class CHeldCallbacks_t {
public:
    CHeldCallbacks_t() = default;
    ~CHeldCallbacks_t() {
        for (IUnknown* object : m_pHeld)
            if (object) object->Release();
    }
    CHeldCallbacks_t(const CHeldCallbacks_t&) = delete;
    CHeldCallbacks_t& operator=(const CHeldCallbacks_t&) = delete;

    // False when the lock could not be made.
    bool Init() { return m_lock.Init(); }

    // Holds given (NULL allowed) in place of the held object of its kind; the old one is
    // released after the lock.
    template <class T>
    void Set(T* given) {
        Replace(Slot<T>(), given);
    }
    // The held object of kind T with a reference for the caller, or NULL.
    template <class T>
    T* Take() {
        return static_cast<T*>(TakeSlot(Slot<T>()));
    }
    // Whether an object of kind T is held.
    template <class T>
    bool Holds() {
        return HoldsSlot(Slot<T>());
    }
    // Lets go of everything held.
    void ReleaseAll();

private:
    enum { VIDEO_CALLBACK, AUDIO_CALLBACK, PREVIEW_CALLBACK, ALLOCATOR, SLOTS };
    template <class T>
    static int Slot();
    void Replace(int slot, IUnknown* given);
    IUnknown* TakeSlot(int slot);
    bool HoldsSlot(int slot);

    CEngineLock_t m_lock;
    IUnknown* m_pHeld[SLOTS] = {};
};

template <>
inline int CHeldCallbacks_t::Slot<IDeckLinkVideoOutputCallback>() {
    return VIDEO_CALLBACK;
}
template <>
inline int CHeldCallbacks_t::Slot<IDeckLinkAudioOutputCallback>() {
    return AUDIO_CALLBACK;
}
template <>
inline int CHeldCallbacks_t::Slot<IDeckLinkScreenPreviewCallback>() {
    return PREVIEW_CALLBACK;
}
template <>
inline int CHeldCallbacks_t::Slot<IDeckLinkMemoryAllocator>() {
    return ALLOCATOR;
}
