/*
 * Serves a class request in two steps. The factory keeps only the class identifier. CreateInstance
 * finds that identifier's table row again and leaves it to the row's creator to build the object
 * and answer riid. The count starts at 1 for the maker, and the Release that reaches 0 deletes the
 * factory, whose destructor gives back the module lock that the constructor took.
 */
#include "decklink/module/class_factory.h"

#include "decklink/module/class_table.h"
#include "decklink/module/dlk_log.h"
#include "decklink/module/dlk_module.h"
#include "decklink/module/global_state.h"

CClassFactory::CClassFactory(REFCLSID clsid) : m_nRef(1), m_clsid(clsid) { ModuleLock(); }

CClassFactory::~CClassFactory() { ModuleUnlock(); }

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        AddRef();
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CClassFactory::AddRef() { return ULONG(InterlockedIncrement(&m_nRef)); }

ULONG STDMETHODCALLTYPE CClassFactory::Release() {
    LONG count = InterlockedDecrement(&m_nRef);
    if (count == 0) delete this;
    return ULONG(count);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Must come before the log line below: until the global initialisation has set g_pLogger, log
    // lines are dropped.
    EnsureGlobalInit();
    const CLASS_ENTRY* entry = FindClassEntry(m_clsid);
    if (!entry || !entry->pfnCreate) return CLASS_E_CLASSNOTAVAILABLE;
    DlkLogW(DLK_LOG_QUERY, L"ClassFactory CreateInstance %ls \n", entry->name);
    return entry->pfnCreate(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
    if (lock)
        ModuleLock();
    else
        ModuleUnlock();
    return S_OK;
}
