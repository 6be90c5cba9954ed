/*
 * Answers version queries from two constants, one packed as a number and one as text, which must
 * be changed together. The version ID is the one ID with a value, and flags and floats have none.
 */
#include "decklink/device/api_information.h"

namespace {
const LONGLONG kApiVersion = 0x0C040200;  // 12.4.2: major << 24 | minor << 16 | sub-minor << 8
const wchar_t kApiVersionText[] = L"12.4.2";
}  // namespace

HRESULT CZRDeviceAPIInformation::CreateInstance(REFIID riid, void** ppv) {
    return CreateAndQuery<CZRDeviceAPIInformation>(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CZRDeviceAPIInformation::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkAPIInformation};
    return QueryFromIds(riid, ppv, this, kIds);
}

HRESULT STDMETHODCALLTYPE CZRDeviceAPIInformation::GetFlag(BMDDeckLinkAPIInformationID, BOOL* value) {
    // The pointer is checked before the ID matters: NULL gives E_FAIL, and a usable pointer gives
    // E_INVALIDARG.
    return value ? E_INVALIDARG : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDeviceAPIInformation::GetInt(BMDDeckLinkAPIInformationID id, LONGLONG* value) {
    if (!value) return E_FAIL;
    if (id != BMDDeckLinkAPIVersion) return E_INVALIDARG;
    *value = kApiVersion;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDeviceAPIInformation::GetFloat(BMDDeckLinkAPIInformationID, double* value) {
    return value ? E_INVALIDARG : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDeviceAPIInformation::GetString(BMDDeckLinkAPIInformationID id, BSTR* value) {
    if (!value) return E_FAIL;
    // The caller gets its own copy of the text and frees it with SysFreeString.
    if (id != BMDDeckLinkAPIVersion) return E_INVALIDARG;
    *value = SysAllocString(kApiVersionText);
    return *value ? S_OK : E_OUTOFMEMORY;
}
