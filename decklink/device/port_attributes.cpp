#include "decklink/device/port_attributes.h"

#include "decklink/device/device_port.h"

namespace {

typedef CZRDeviceBasePort PORT;

uint8_t Capture(const PORT* p) { return p->PortInfo()->capture_caps; }
uint8_t Send(const PORT* p) { return p->PortInfo()->send_caps; }

struct FLAG_ROW {
    BMDDeckLinkAttributeID id;
    BOOL (*value)(const PORT*);
};

BOOL No(const PORT*) { return FALSE; }

const FLAG_ROW kFlags[] = {
    {BMDDeckLinkSupportsInputFormatDetection, [](const PORT* p) -> BOOL { return Capture(p) != 0; }},
    {BMDDeckLinkHasSerialPort, &No},
    {BMDDeckLinkSupportsColorspaceMetadata, &No},
    {BMDDeckLinkSupportsHighFrameRateTimecode, &No},
    {BMDDeckLinkHasBypass, &No},
    {BMDDeckLinkSupportsHDRMetadata, &No},
    {BMDDeckLinkHasReferenceInput, &No},
    {BMDDeckLinkAttributeID(BMDDeckLinkSupportsHDKeying_v10_11), &No},
    {BMDDeckLinkSupportsExternalKeying, &No},
    {BMDDeckLinkSupportsInternalKeying, &No},
};

struct INT_ROW {
    BMDDeckLinkAttributeID id;
    LONGLONG (*value)(const PORT*);
};

LONGLONG AudioInputConnections(const PORT* p) {
    if (Capture(p) & 1) return bmdAudioConnectionEmbedded;
    uint32_t type = p->CardInfo()->card_type;
    return type == 2 || type == 1025 ? bmdAudioConnectionHeadphones : bmdAudioConnectionEmbedded;
}

LONGLONG VideoInputConnections(const PORT* p) {
    if (Capture(p) == 0) return 0;
    return (p->PortInfo()->flags & 0x10) ? bmdVideoConnectionHDMI : bmdVideoConnectionSDI;
}

const INT_ROW kInts[] = {
    {BMDDeckLinkPersistentID, [](const PORT* p) -> LONGLONG { return p->GetPersistentId(); }},
    {BMDDeckLinkTopologicalID, [](const PORT* p) -> LONGLONG { return p->GetCardIndex(); }},
    {BMDDeckLinkMaximumAudioChannels, [](const PORT*) -> LONGLONG { return 2; }},
    {BMDDeckLinkMinimumPrerollFrames, [](const PORT*) -> LONGLONG { return 2; }},
    {BMDDeckLinkDuplex, [](const PORT*) -> LONGLONG { return bmdDuplexSimplex; }},
    {BMDDeckLinkDeviceInterface, [](const PORT*) -> LONGLONG { return bmdDeviceInterfacePCI; }},
    {BMDDeckLinkProfileID, [](const PORT*) -> LONGLONG { return bmdProfileOneSubDeviceHalfDuplex; }},
    {BMDDeckLinkSubDeviceIndex, [](const PORT*) -> LONGLONG { return 0; }},
    {BMDDeckLinkNumberOfSubDevices, [](const PORT*) -> LONGLONG { return 1; }},
    {BMDDeckLinkAudioOutputConnections, [](const PORT*) -> LONGLONG { return bmdAudioConnectionEmbedded; }},
    {BMDDeckLinkAudioInputConnections, &AudioInputConnections},
    {BMDDeckLinkVideoInputConnections, &VideoInputConnections},
    {BMDDeckLinkVideoIOSupport,
     [](const PORT* p) -> LONGLONG { return Send(p) ? bmdDeviceSupportsPlayback : bmdDeviceSupportsCapture; }},
    {BMDDeckLinkVideoOutputConnections,
     [](const PORT* p) -> LONGLONG { return Send(p) ? bmdVideoConnectionSDI : 0; }},
};

struct STRING_ROW {
    BMDDeckLinkAttributeID id;
    HRESULT (*value)(PORT*, BSTR*);
};

HRESULT NewString(const wchar_t* text, BSTR* value) {
    *value = SysAllocString(text);
    return *value ? S_OK : E_OUTOFMEMORY;
}

const STRING_ROW kStrings[] = {
    {BMDDeckLinkModelName, [](PORT* p, BSTR* v) { return p->GetModelName(v); }},
    {BMDDeckLinkDisplayName, [](PORT* p, BSTR* v) { return p->GetDisplayName(v); }},
    {BMDDeckLinkVendorName, [](PORT*, BSTR* v) { return NewString(L"Blackmagic Design", v); }},
    {BMDDeckLinkDeviceHandle, [](PORT* p, BSTR* v) {
         wchar_t path[ZRAPI_DEVICE_PATH_CHARS + 1] = {};
         for (int i = 0; i < ZRAPI_DEVICE_PATH_CHARS && p->CardInfo()->device_path[i]; ++i)
             path[i] = p->CardInfo()->device_path[i];
         return NewString(path, v);
     }},
};

template <class ROW, size_t N>
const ROW* Find(const ROW (&rows)[N], BMDDeckLinkAttributeID id) {
    for (const ROW& row : rows)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CZRDevicePortProfileAttributes::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkProfileAttributes, &IID_IDeckLinkAttributes_v10_11};
    return QueryFromIds(riid, ppv, static_cast<IDeckLinkProfileAttributes*>(this), kIds);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortProfileAttributes::GetFlag(BMDDeckLinkAttributeID id, BOOL* value) {
    if (!value) return E_FAIL;
    const FLAG_ROW* row = Find(kFlags, id);
    if (!row) return E_INVALIDARG;
    *value = row->value(m_pPort);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortProfileAttributes::GetInt(BMDDeckLinkAttributeID id, LONGLONG* value) {
    if (!value) return E_FAIL;
    const INT_ROW* row = Find(kInts, id);
    if (!row) return E_FAIL;
    *value = row->value(m_pPort);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortProfileAttributes::GetFloat(BMDDeckLinkAttributeID, double* value) {
    return value ? E_INVALIDARG : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortProfileAttributes::GetString(BMDDeckLinkAttributeID id, BSTR* value) {
    if (!value) return E_FAIL;
    const STRING_ROW* row = Find(kStrings, id);
    if (!row) return E_INVALIDARG;
    return row->value(m_pPort, value);
}
