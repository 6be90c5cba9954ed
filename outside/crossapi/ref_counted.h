// CRefCounted_t: the shared ownership of the library's objects. A handle table, a worker thread
// and a call that uses an object each hold one reference; the last Release deletes it, on
// whichever thread drops it.
#pragma once

#include <windows.h>

class CRefCounted_t {
public:
    CRefCounted_t() : m_nRefs(1) {}
    CRefCounted_t(const CRefCounted_t&) = delete;
    CRefCounted_t& operator=(const CRefCounted_t&) = delete;

    void AddRef() { InterlockedIncrement(&m_nRefs); }
    void Release() {
        if (InterlockedDecrement(&m_nRefs) == 0) delete this;
    }

protected:
    virtual ~CRefCounted_t() = default;

private:
    volatile LONG m_nRefs;
};

// Holds one reference for a scope (taken elsewhere; released here).
template <class T>
class TRef_t {
public:
    explicit TRef_t(T* object = nullptr) : m_pObject(object) {}
    ~TRef_t() {
        if (m_pObject) m_pObject->Release();
    }
    TRef_t(const TRef_t&) = delete;
    TRef_t& operator=(const TRef_t&) = delete;

    T* operator->() const { return m_pObject; }
    T* Get() const { return m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

private:
    T* m_pObject;
};
