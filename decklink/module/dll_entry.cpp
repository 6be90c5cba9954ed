// The exports of the in-process server.
#include <windows.h>

#include <new>

#include "decklink/module/class_factory.h"
#include "decklink/module/class_table.h"
#include "decklink/module/dlk_module.h"
#include "decklink/module/registration.h"

// Stores the handle from which registration later finds the module's own path. Global
// initialisation is not started here, under the loader lock, but left to the first CreateInstance.
extern "C" __declspec(dllexport) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        g_hModule = instance;
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!FindClassEntry(rclsid)) return CLASS_E_CLASSNOTAVAILABLE;
    CClassFactory* factory = new (std::nothrow) CClassFactory(rclsid);
    if (!factory) return E_OUTOFMEMORY;
    // The query adds the caller's reference and Release drops the first one: the count goes 1, 2,
    // 1 on success, and 1, 0 for a refused riid, which deletes the factory.
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() { return ModuleCanUnload() ? S_OK : S_FALSE; }

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() { return RegisterServer(); }

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() { return UnregisterServer(); }
