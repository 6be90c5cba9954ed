/*
 * Implements the device object of one card port, and the order in which ports are walked.
 * QueryInterface answers IUnknown and IDeckLink with the object itself and looks other interfaces
 * up in a table whose rows create a helper object or refuse. Walks go through PortAfter and skip
 * ports that IsListed rejects. The port also keeps what its helpers share: the card handle, opened
 * on demand under a lock, and a count of running sends.
 */
#include "decklink/device/device_port.h"

#include <algorithm>
#include <new>
#include <cwchar>
#include <cwctype>

#include "cardapi/zrresult.h"
#include "decklink/module/com_object.h"
#include "decklink/device/device_iterator.h"
#include "decklink/module/dlk_log.h"
#include "decklink/module/dlk_module.h"
#include "decklink/module/global_state.h"
#include "decklink/engine/older_outputs.h"
#include "decklink/device/port_attributes.h"
#include "decklink/device/port_configuration.h"
#include "decklink/device/port_notification.h"
#include "decklink/engine/port_send.h"
#include "decklink/device/port_status.h"
#include "decklink/module/v7_interface_ids.h"
#include "decklink/device/display_modes.h"
#include "decklink/device/output_mode.h"
#include "decklink/engine/crossapi_card_sink.h"

namespace {

// A send capability of 3 and above admits the output interfaces.
bool AnswersOutput(const CZRDeviceBasePort* port) { return port->PortInfo()->send_caps >= 3; }

// The device object after (card, port) in card and port order, or NULL.
CZRDeviceBasePort* PortAfter(int card, int port) {
    // Without a port table there is nothing to walk, and callers see an empty list.
    if (!g_PortTable) return nullptr;
    // The search starts one port further on the same card and at port 0 on later cards. With two
    // ports on card 0, (0, 0) leads to (0, 1) and that to (1, 0); a card without ports is passed
    // over.
    for (int c = card, p = port + 1; c < CardCount(); ++c, p = 0)
        if (p < g_PortTable[c].count) return g_PortTable[c].ports[p];
    return nullptr;
}

// The given port itself is returned if it is listed, so a caller that wants the next one must step
// with PortAfter first.
CZRDeviceBasePort* ListedFrom(CZRDeviceBasePort* port) {
    while (port && !port->IsListed()) port = PortAfter(port->GetCardIndex(), port->GetPortIndex());
    return port;
}

HRESULT NewIterator(CZRDeviceBasePort* port, void** ppv) {
    return HandOut<CZRDeviceIterator, IDeckLinkIterator>(ppv, port);
}

// Rows with this answer refuse just as an unknown interface does, but their query is logged first.
HRESULT NoInterface(CZRDeviceBasePort*, void**) { return E_NOINTERFACE; }

// A new output object of the port made by hand_out, when the port's send capability admits
// output (3 and above); name is the interface the level-4 line names.
HRESULT NewOutputObject(CZRDeviceBasePort* port, void** ppv, const char* name,
                        HRESULT (*hand_out)(void** ppv, IOutputPort* port)) {
    // The capability is checked before the log line, so a refused query leaves no trace at this
    // level.
    if (!AnswersOutput(port)) return E_NOINTERFACE;
    DlkLogA(DLK_LOG_FRAME, "%s %s \n", "CZRDeviceBasePort::QueryInterface", name);
    return hand_out(ppv, port);
}

HRESULT NewOutput(CZRDeviceBasePort* port, void** ppv) {
    return NewOutputObject(port, ppv, "IDeckLinkOutput", &CZRDevicePortSend::HandOut);
}

HRESULT NewOutputV11_4(CZRDeviceBasePort* port, void** ppv) {
    return NewOutputObject(port, ppv, "IDeckLinkOutput_v11_4", &CZRDevicePortSend_v11_4::HandOut);
}

// IDeckLinkOutput_v9_9 gets the same adapter's IDeckLinkOutput_v10_11, whose first 30 slots it shares.
HRESULT NewOutputV10V9(CZRDeviceBasePort* port, void** ppv) {
    return NewOutputObject(port, ppv, "IDeckLinkOutput_v10_11", &CZRDevicePortSend_v10v9::HandOut);
}

HRESULT NewConfiguration(CZRDeviceBasePort* port, void** ppv) {
    return HandOut<CZRDevicePortConfiguration, IDeckLinkConfiguration>(ppv, port);
}

HRESULT NewAttributes(CZRDeviceBasePort* port, void** ppv) {
    return HandOut<CZRDevicePortProfileAttributes, IDeckLinkProfileAttributes>(ppv, port);
}

HRESULT NewStatus(CZRDeviceBasePort* port, void** ppv) {
    return HandOut<CZRDevicePortStatus, IDeckLinkStatus>(ppv, port);
}

HRESULT NewNotification(CZRDeviceBasePort* port, void** ppv) {
    return HandOut<CZRDevicePortNotification, IDeckLinkNotification>(ppv, port);
}

const IID* const kIteratorIds[] = {&IID_IDeckLinkIterator};
const IID* const kInputIds[] = {&IID_IDeckLinkInput,       &IID_IDeckLinkInput_v11_5_1, &IID_IDeckLinkInput_v11_4,
                                &IID_IDeckLinkInput_v10_11, &IID_IDeckLinkInput_v9_2,    &IID_IDeckLinkInput_v7_6,
                                &IID_IDeckLinkInput_v7_3,   &IID_IDeckLinkInput_v7_1};
const IID* const kOutputIds[] = {&IID_IDeckLinkOutput};
const IID* const kOutputV11_4Ids[] = {&IID_IDeckLinkOutput_v11_4};
const IID* const kOutputV10V9Ids[] = {&IID_IDeckLinkOutput_v10_11, &IID_IDeckLinkOutput_v9_9};
const IID* const kOutputV7Ids[] = {&IID_IDeckLinkOutput_v7_6, &IID_IDeckLinkOutput_v7_3, &IID_IDeckLinkOutput_v7_1};
const IID* const kConfigurationIds[] = {&IID_IDeckLinkConfiguration, &IID_IDeckLinkConfiguration_v10_11,
                                        &IID_IDeckLinkConfiguration_v10_9, &IID_IDeckLinkConfiguration_v10_4,
                                        &IID_IDeckLinkConfiguration_v10_2};
const IID* const kAttributeIds[] = {&IID_IDeckLinkProfileAttributes, &IID_IDeckLinkAttributes_v10_11};
const IID* const kStatusIds[] = {&IID_IDeckLinkStatus};
const IID* const kNotificationIds[] = {&IID_IDeckLinkNotification, &IID_IDeckLinkNotification_v10_11};

// One group of interface IDs that share an answer. The answer function receives a ppv that is not
// NULL and already cleared.
struct QUERY_ROW {
    const IID* const* ids;
    size_t count;
    const char* log;  // the level-100 line, or NULL
    HRESULT (*answer)(CZRDeviceBasePort* port, void** ppv);
};

// Gives the list and its length as two initialisers. The argument must be an array, since sizeof
// on a pointer would yield a wrong count.
#define ZR_IDS(list) list, sizeof list / sizeof list[0]
const QUERY_ROW kQueryRows[] = {
    {ZR_IDS(kIteratorIds), nullptr, &NewIterator},
    {ZR_IDS(kInputIds), "IDeckLink QueryInterface IDeckLinkInput_v*_* \n", &NoInterface},
    {ZR_IDS(kOutputIds), nullptr, &NewOutput},
    {ZR_IDS(kOutputV11_4Ids), nullptr, &NewOutputV11_4},
    {ZR_IDS(kOutputV10V9Ids), nullptr, &NewOutputV10V9},
    {ZR_IDS(kOutputV7Ids), "IDeckLink QueryInterface IDeckLinkOutput_v7_* \n", &NoInterface},
    {ZR_IDS(kConfigurationIds), "IDeckLink QueryInterface IDeckLinkConfiguration \n", &NewConfiguration},
    {ZR_IDS(kAttributeIds), "IDeckLink QueryInterface IDeckLinkProfileAttributes \n", &NewAttributes},
    {ZR_IDS(kStatusIds), "IDeckLink QueryInterface IDeckLinkStatus \n", &NewStatus},
    {ZR_IDS(kNotificationIds), nullptr, &NewNotification},
};
#undef ZR_IDS

// Compares riid with the IDs row by row; the first match wins, and NULL means that the interface
// is unknown.
const QUERY_ROW* FindQueryRow(REFIID riid) {
    for (const QUERY_ROW& row : kQueryRows)
        for (size_t i = 0; i < row.count; ++i)
            if (IsEqualIID(riid, *row.ids[i])) return &row;
    return nullptr;
}

}  // namespace

// Packs three numbers into one ID: the subsystem digits in the upper 16 bits, then 8 bits each for
// card and port. Subsystem a1b2 on card 1, port 2 gives 0xA1B20102, which is negative as an
// int32_t. Card and port keep their low 8 bits, so card 256 gives the same ID as card 0.
int32_t MakePersistentId(const wchar_t* device_path, int card_index, int port_index) {
    wchar_t path[1024];
    size_t length = 0;
    // Lower case lets the search below match in whatever case the path is written, and leaves a to
    // f as the letters to convert. Characters after the first 1023 are ignored.
    for (; length < 1023 && device_path[length]; ++length) path[length] = wchar_t(towlower(device_path[length]));
    path[length] = 0;
    uint32_t subsystem = 0;
    if (const wchar_t* found = wcsstr(path, L"&subsys_")) {
        // The 8 skips the marker itself. At most four hex digits are read, and an earlier other
        // character or the end of the text stops the loop; without the marker the subsystem stays
        // 0.
        for (const wchar_t* digit = found + 8; digit < found + 12 && iswxdigit(*digit); ++digit)
            subsystem = subsystem * 16 + uint32_t(*digit <= L'9' ? *digit - L'0' : *digit - L'a' + 10);
    }
    return int32_t((subsystem << 16) | (uint32_t(card_index & 0xFF) << 8) | uint32_t(port_index & 0xFF));
}

// Port -1 makes PortAfter begin with port 0 of card 0.
CZRDeviceBasePort* FirstListedPort() { return ListedFrom(PortAfter(0, -1)); }

// Both info pointers refer into g_DeviceInfo, so the indexes must be valid there; they are not
// checked. The reference count starts at 1 for the module.
CZRDeviceBasePort::CZRDeviceBasePort(int card_index, int port_index)
    : m_nCardIndex(card_index),
      m_nPortIndex(port_index),
      m_pCardInfo(&g_DeviceInfo.cards[card_index]),
      m_pPortInfo(&g_DeviceInfo.cards[card_index].ports[port_index]),
      m_hCard(nullptr),
      m_nSending(0),
      m_nRef(1) {
    InitializeCriticalSection(&m_cs);
}

CZRDeviceBasePort::~CZRDeviceBasePort() { DeleteCriticalSection(&m_cs); }

HRESULT STDMETHODCALLTYPE CZRDeviceBasePort::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown gets the same pointer as IDeckLink, which keeps the object's COM identity stable.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDeckLink)) {
        AddRef();
        *ppv = static_cast<IDeckLink*>(this);
        return S_OK;
    }
    const QUERY_ROW* row = FindQueryRow(riid);
    if (!row) return E_NOINTERFACE;
    if (row->log) DlkLogA(DLK_LOG_QUERY, "%s", row->log);
    HRESULT hr = row->answer(this, ppv);
    // Cleared again because the answer function may have written to it before it failed.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

// The module holds the first reference; a host that holds more keeps the module loaded.
ULONG STDMETHODCALLTYPE CZRDeviceBasePort::AddRef() {
    LONG count = InterlockedIncrement(&m_nRef);
    // Going from 1 to 2 means the first reference beyond the module's own; further ones do not
    // change the module's count.
    if (count == 2) ModuleObjectAlive();
    return ULONG(count);
}

ULONG STDMETHODCALLTYPE CZRDeviceBasePort::Release() {
    LONG count = InterlockedDecrement(&m_nRef);
    // Back at 1, the host has let go and the object no longer keeps the module loaded.
    if (count == 1) ModuleObjectGone();
    if (count == 0) delete this;
    return ULONG(count);
}

// Unlike Release, this does not call ModuleObjectGone at 1, because the reference given up here is
// the module's own and not a host's.
void CZRDeviceBasePort::ReleaseModuleReference() {
    if (InterlockedDecrement(&m_nRef) == 0) delete this;
}

// Builds the name from card index, card description and port index, so card 0, port 1 reads as
// [0], the description, then [1]. Model name and display name are the same text; what just tells
// them apart in the log.
HRESULT CZRDeviceBasePort::NameText(BSTR* name, const wchar_t* what) {
    if (!name) return E_POINTER;
    wchar_t text[101];
    _snwprintf(text, 100, L"[%d]%ls[%d]", m_nCardIndex, ZRCrossApi_GetCardDescription(m_pCardInfo->card_type),
               m_nPortIndex);
    // _snwprintf writes no terminator when the text fills all 100 characters, so the last element
    // is set by hand.
    text[100] = 0;
    DlkLogW(DLK_LOG_QUERY, L"IDeckLink %ls %ls \n", what, text);
    *name = SysAllocString(text);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CZRDeviceBasePort::GetModelName(BSTR* name) { return NameText(name, L"GetModelName"); }

HRESULT STDMETHODCALLTYPE CZRDeviceBasePort::GetDisplayName(BSTR* name) { return NameText(name, L"GetDisplayName"); }

// Bit 0 of send_caps must be set and the value be at least 3: 3, 5 and 7 pass, while 1 is too low
// and 4 lacks the bit. A port that is not listed can still answer output queries if its value is 3
// or more.
bool CZRDeviceBasePort::IsListed() const {
    // The service serves a port that can capture as a capture port, whatever it can send.
    return (m_pPortInfo->send_caps & 1) && m_pPortInfo->capture_caps == 0 && AnswersOutput(this);
}

CZRDeviceBasePort* CZRDeviceBasePort::NextListedPort() const { return ListedFrom(PortAfter(m_nCardIndex, m_nPortIndex)); }

// Opens the card at the first call and keeps the handle, so later calls just report success. After
// a failure the handle stays NULL and the next call tries again.
bool CZRDeviceBasePort::OpenCard() {
    EnterCriticalSection(&m_cs);
    if (!m_hCard && ZRCrossApi_OpenCard(&m_hCard, m_pCardInfo) != ZR_OK) m_hCard = nullptr;
    bool open = m_hCard != nullptr;
    LeaveCriticalSection(&m_cs);
    return open;
}

// Returns NULL until OpenCard has succeeded.
ZRAPI_HANDLE CZRDeviceBasePort::CardHandle() {
    EnterCriticalSection(&m_cs);
    ZRAPI_HANDLE card = m_hCard;
    LeaveCriticalSection(&m_cs);
    return card;
}

int32_t CZRDeviceBasePort::GetPersistentId() const {
    return MakePersistentId(m_pCardInfo->device_path, m_nCardIndex, m_nPortIndex);
}

// Counts running sends, so each call needs one matching SendStopped, or IsBusy stays true.
void CZRDeviceBasePort::SendStarted() { InterlockedIncrement(&m_nSending); }

void CZRDeviceBasePort::SendStopped() { InterlockedDecrement(&m_nSending); }

bool CZRDeviceBasePort::IsBusy() const { return m_nSending > 0; }

uint32_t CZRDeviceBasePort::SendStandard(BMDDisplayMode mode) { return DisplayModeToSendStandard(mode, m_pCardInfo); }

IDeckLinkDisplayMode* CZRDeviceBasePort::NewDisplayMode(BMDDisplayMode mode) {
    return CreateOutputModeByDisplayMode(mode);
}

// The iterator is created for this port, and the cast just fits the typed pointer to the untyped
// one that HandOut writes.
HRESULT CZRDeviceBasePort::NewDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
    return HandOut<CZROutputModeIterator, IDeckLinkDisplayModeIterator>(reinterpret_cast<void**>(iterator), this);
}

// The sink receives the handle as it is now, so OpenCard must have succeeded before. NULL is
// returned when memory runs out.
ICardSink* CZRDeviceBasePort::NewCardSink() { return new (std::nothrow) CCrossApiCardSink_t(CardHandle(), m_nPortIndex); }
