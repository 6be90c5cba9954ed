// The classes that the server answers: the DeckLink API class identifiers, their short names
// (which form the ProgIDs), the descriptions written into the registry, and the creator of each.
#pragma once

#include <windows.h>

#include <cstddef>

typedef HRESULT (*CLASS_CREATOR)(REFIID riid, void** ppv);

struct CLASS_ENTRY {
    const CLSID* clsid;
    const wchar_t* name;
    const wchar_t* description;
    CLASS_CREATOR pfnCreate;  // NULL: the class is registered but its objects are not served yet
};

extern const CLASS_ENTRY g_ClassTable[];
extern const size_t g_nClassCount;

// The row of clsid, or NULL.
const CLASS_ENTRY* FindClassEntry(REFCLSID clsid);
