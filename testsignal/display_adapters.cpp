/*
 * Walks the DXGI adapters by index and collects their description texts, releasing each COM object
 * on the way.
 */
#include "testsignal/display_adapters.h"

#include <dxgi.h>
#include <windows.h>

#include <cwchar>

std::vector<std::wstring> DisplayAdapterDescriptions() {
    std::vector<std::wstring> descriptions;
    IDXGIFactory* factory = nullptr;
    if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory))) || !factory)
        return descriptions;
    IDXGIAdapter* adapter = nullptr;
    // Ends at DXGI_ERROR_NOT_FOUND, and at any other failure too.
    for (UINT i = 0; SUCCEEDED(factory->EnumAdapters(i, &adapter)) && adapter; ++i) {
        DXGI_ADAPTER_DESC desc = {};
        // The length is bounded by the array, so a text without a terminator is not read past its
        // end.
        if (SUCCEEDED(adapter->GetDesc(&desc)))
            descriptions.emplace_back(desc.Description, wcsnlen(desc.Description, ARRAYSIZE(desc.Description)));
        adapter->Release();
        adapter = nullptr;
    }
    factory->Release();
    return descriptions;
}
