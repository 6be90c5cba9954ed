/*
 * Swaps and hands out the held objects, with the slot changes made under the lock.
 */
#include "decklink/engine/held_callbacks.h"

void CHeldCallbacks_t::Replace(int slot, IUnknown* given) {
    // Before the old release, so that setting the same object again cannot destroy it.
    if (given) given->AddRef();
    m_lock.Enter();
    IUnknown* old = m_pHeld[slot];
    m_pHeld[slot] = given;
    m_lock.Leave();
    if (old) old->Release();
}

IUnknown* CHeldCallbacks_t::TakeSlot(int slot) {
    CEngineLocker_t locker(m_lock);
    IUnknown* object = m_pHeld[slot];
    // Under the lock, or Replace could release the object first.
    if (object) object->AddRef();
    return object;
}

bool CHeldCallbacks_t::HoldsSlot(int slot) {
    CEngineLocker_t locker(m_lock);
    return m_pHeld[slot] != nullptr;
}

void CHeldCallbacks_t::ReleaseAll() {
    for (int slot = 0; slot < SLOTS; ++slot) Replace(slot, nullptr);
}
