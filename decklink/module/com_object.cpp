/*
 * Counts references with interlocked operations, ties the lifetime of an object to the module's
 * live-object count, and answers interface queries from a list.
 */
#include "decklink/module/com_object.h"

#include "decklink/module/dlk_module.h"

CComObject_t::CComObject_t() : m_nRef(1) { ModuleObjectAlive(); }

CComObject_t::~CComObject_t() { ModuleObjectGone(); }

ULONG CComObject_t::AddRefObject() { return ULONG(InterlockedIncrement(&m_nRef)); }

ULONG CComObject_t::ReleaseObject() {
    LONG count = InterlockedDecrement(&m_nRef);
    if (count == 0) delete this;
    return ULONG(count);
}

// IUnknown needs no entry in ids. Accepted identifiers all receive the same self pointer, so ids
// may name only interfaces that this pointer's method table covers.
HRESULT QueryFromIds(REFIID riid, void** ppv, IUnknown* self, const IID* const* ids, size_t count) {
    if (!ppv) return E_POINTER;
    bool served = IsEqualIID(riid, IID_IUnknown);
    for (size_t i = 0; i < count && !served; ++i) served = IsEqualIID(riid, *ids[i]) != FALSE;
    if (!served) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *ppv = self;
    return S_OK;
}
