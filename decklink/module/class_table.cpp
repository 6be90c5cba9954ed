/*
 * Ties the class identifiers that the server answers to their names and creator functions.
 * FindClassEntry serves DllGetClassObject and the class factory, while registration walks the rows
 * by index up to g_nClassCount. Versioned identifiers share the creator of the unversioned class,
 * and a creator receives only riid and ppv, so it cannot tell which class identifier the host
 * used.
 */
#include "decklink/module/class_table.h"

#include "DeckLinkAPI.h"
#include "decklink/device/api_information.h"
#include "decklink/device/device_discovery.h"
#include "decklink/device/device_iterator.h"
#include "decklink/preview/preview_dx9.h"
#include "decklink/preview/preview_gl3.h"
#include "decklink/engine/video_conversion.h"

// The name also forms the registry ProgID: L"DeckLinkIterator" is registered as
// ZR.DeckLinkIterator. Unregistering builds its key paths from the same rows, so a renamed or
// dropped row leaves keys of an earlier registration behind.
const CLASS_ENTRY g_ClassTable[] = {
    {&CLSID_CDeckLinkDiscovery, L"DeckLinkDiscovery", L"DeckLink API Device Discovery, Blackmagic Design",
     &CZRDeviceDiscovery::CreateInstance},
    {&CLSID_CDeckLinkDiscovery_v10_11, L"DeckLinkDiscovery_v10_11",
     L"DeckLink API (DeckLink API v10_11), Blackmagic Design", &CZRDeviceDiscovery::CreateInstance},
    {&CLSID_CDeckLinkDiscovery_v10_8, L"DeckLinkDiscovery_v10_8",
     L"DeckLink API (DeckLink API v10.8), Blackmagic Design", &CZRDeviceDiscovery::CreateInstance},
    {&CLSID_CDeckLinkIterator, L"DeckLinkIterator", L"DeckLink API, Blackmagic Design",
     &CZRDeviceIterator::CreateInstance},
    {&CLSID_CDeckLinkIterator_v10_11, L"DeckLinkIterator_v10_11",
     L"DeckLink API (DeckLink API v10_11), Blackmagic Design", &CZRDeviceIterator::CreateInstance},
    {&CLSID_CDeckLinkIterator_v10_8, L"DeckLinkIterator_v10_8",
     L"DeckLink API (DeckLink API v10_8), Blackmagic Design", &CZRDeviceIterator::CreateInstance},
    {&CLSID_CDeckLinkIterator_v8_0, L"DeckLinkIterator_v8_0", L"DeckLink API (DeckLink API v8_0), Blackmagic Design",
     &CZRDeviceIterator::CreateInstance},
    {&CLSID_CDeckLinkGL3ScreenPreviewHelper, L"DeckLinkGL3ScreenPreviewHelper",
     L"DeckLink API OpenGL 3.2 Screen Preview Helper, Blackmagic Design", &CZRGL3ScreenPreviewHelper::CreateInstance},
    {&CLSID_CDeckLinkDX9ScreenPreviewHelper, L"DeckLinkDX9ScreenPreviewHelper",
     L"DeckLink API DirectX 9 Screen Preview Helper, Blackmagic Design", &CZRDX9ScreenPreviewHelper::CreateInstance},
    {&CLSID_CDeckLinkVideoConversion, L"DeckLinkVideoConversion", L"DeckLink API Video Conversion, Blackmagic Design",
     &CZRVideoConversion::CreateInstance},
    {&CLSID_CDeckLinkVideoConversion_v7_6, L"DeckLinkVideoConversion_v7_6",
     L"DeckLink API Video Conversion (DeckLink API v7.6), Blackmagic Design",
     &CZRVideoConversion::CreateInstance},
    {&CLSID_CDeckLinkAPIInformation, L"DeckLinkAPIInformation", L"DeckLink API Information, Blackmagic Design",
     &CZRDeviceAPIInformation::CreateInstance},
};

// The count has to be taken here, where the array's size is known; the header declares the array
// without one.
const size_t g_nClassCount = sizeof g_ClassTable / sizeof g_ClassTable[0];

// Compares identifiers by value. The result points into the static table, so the caller frees
// nothing and may use it while the module stays loaded.
const CLASS_ENTRY* FindClassEntry(REFCLSID clsid) {
    for (const CLASS_ENTRY& entry : g_ClassTable)
        if (IsEqualCLSID(clsid, *entry.clsid)) return &entry;
    return nullptr;
}
