// What every COM object of the server shares: a reference count that starts at 1 and changes
// with interlocked operations, a place among the module's live objects, the query answered
// from a list of interface identifiers, and the creator pattern of the class table.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <new>

class CComObject_t {
public:
    CComObject_t(const CComObject_t&) = delete;
    CComObject_t& operator=(const CComObject_t&) = delete;

protected:
    CComObject_t();
    virtual ~CComObject_t();
    ULONG AddRefObject();
    // Deletes the object at 0.
    ULONG ReleaseObject();

private:
    volatile LONG m_nRef;
};

// The IUnknown reference methods of a class derived from CComObject_t and its interfaces.
#define ZR_COM_REFCOUNT                                                      \
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }    \
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

// ppv NULL: E_POINTER. IUnknown or one of ids: *ppv = self after self->AddRef(), S_OK.
// Otherwise *ppv = NULL and E_NOINTERFACE.
HRESULT QueryFromIds(REFIID riid, void** ppv, IUnknown* self, const IID* const* ids, size_t count);

template <size_t N>
HRESULT QueryFromIds(REFIID riid, void** ppv, IUnknown* self, const IID* const (&ids)[N]) {
    return QueryFromIds(riid, ppv, self, ids, N);
}

// Hands out a new object through its own query: the object is made with a reference count of
// 1, asked for riid and released once, so a refused interface destroys it again.
template <class T, class... Args>
HRESULT CreateAndQuery(REFIID riid, void** ppv, Args... args) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* object = new (std::nothrow) T(args...);
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Stores a new object whose one reference goes to the caller.
template <class T, class I, class... Args>
HRESULT HandOut(void** ppv, Args... args) {
    I* object = new (std::nothrow) T(args...);
    *ppv = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

// Keeps a counted pointer to given (NULL allowed) in place of the one held.
template <class T>
void ReplaceHeld(T*& held, T* given) {
    if (given) given->AddRef();
    if (held) held->Release();
    held = given;
}
