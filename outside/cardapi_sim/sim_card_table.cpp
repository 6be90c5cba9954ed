/*
 * Keeps the run-time state of the described cards and decides which handles still reach them. A
 * card handle records the card's instance number, which moves on at each arrival and removal, so a
 * handle from before either is told apart without searching for it. Close, CloseAll and
 * ChangePresence share one path: CollectStreams empties the port slots under the lock, then
 * EndStreams stops the streams after the lock is released, so other callers are not held up while
 * a stream ends. Load must run first, since the card states are set up from the description.
 */
#include "outside/cardapi_sim/sim_card_table.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "cardapi/zrflash.h"
#include "outside/cardapi_sim/sim_capture.h"
#include "outside/cardapi_sim/sim_send.h"
#include "outside/cardapi_sim/simcard.h"

namespace {

// A card handle: the card it opened, and in which of its arrivals.
class CSimCardHandle : public CSimObject {
public:
    CSimCardHandle(int card, uint32_t instance) : CSimObject(SIM_KIND_CARD), m_nCard(card), m_nInstance(instance) {}
    const int m_nCard;
    const uint32_t m_nInstance;
};

// Indexed by SIM_FAIL_OP, so the order here must follow the enum.
const char* const kFailOpNames[SIM_FAIL_OPS] = {"open",   "capture", "send",   "setdata", "erase",
                                                 "program", "config", "create", "signalcb"};

// Ignores case and compares at most ZRAPI_DEVICE_PATH_CHARS characters, so a path that fills its
// array without a terminator is not read past its end.
bool SamePath(const wchar_t* a, const wchar_t* b) { return _wcsnicmp(a, b, ZRAPI_DEVICE_PATH_CHARS) == 0; }

}  // namespace

const char* SimFailName(int op) { return op >= 0 && op < SIM_FAIL_OPS ? kFailOpNames[op] : nullptr; }

CSimCardTable::CSimCardTable(CSimCallbacks* callbacks, CSimLogger* logger)
    : m_pDesc(nullptr), m_cards(), m_pCallbacks(callbacks), m_pLogger(logger) {}

// The table owns the description given to Load and deletes it here, so it must have come from new.
CSimCardTable::~CSimCardTable() {
    DropHandles();
    delete m_pDesc;
}

void CSimCardTable::Load(SIM_DESCRIPTION* description, const CSimDescriptionFile& file) {
    ATLock_t hold(&m_lock);
    m_pDesc = description;
    for (int i = 0; i < m_pDesc->card_count; ++i) {
        const SIM_CARD_DESC& desc = m_pDesc->cards[i];
        SIM_CARD_STATE& c = m_cards[i];
        c.present = desc.present;
        c.instance = 1;
        for (int p = 0; p < ZRAPI_MAX_PORTS; ++p) c.ports[p].signal = desc.signals[p];
        wchar_t suffix[32];
        wchar_t path[MAX_PATH];
        _snwprintf(suffix, 32, L"_card%d_flash.bin", i);
        file.Resolve(L"", suffix, path);
        // Multiplied in 64 bits before the division, so a long erase time does not overflow: a
        // time of 40000 at 50 percent gives 20000. Fractions are dropped.
        const uint64_t erase = uint64_t(GetExpectedEraseTime(desc.info.card_type)) * m_pDesc->flash_time_percent / 100;
        c.flash.Setup(uint32_t(erase), path);
        _snwprintf(suffix, 32, L"_card%d.txt", i);
        file.Resolve(L"", suffix, c.settings_file);
    }
}

// Finds removed cards too; a caller that needs a present card must check that inside a step.
// Before Load, Count is 0 and the answer is -1.
int CSimCardTable::FindPath(const wchar_t* device_path) const {
    for (int i = 0; i < Count(); ++i) {
        if (SamePath(m_pDesc->cards[i].info.device_path, device_path)) return i;
    }
    return -1;
}

void CSimCardTable::ListPresent(ZRAPI_DEVICE_INFO* info) {
    ATLock_t hold(&m_lock);
    std::memset(info, 0, sizeof(*info));
    for (int i = 0; i < Count(); ++i) {
        // card_count is also the next free entry, so removed cards leave no gap: with cards 0 and
        // 2 present, card 2 lands in entry 1.
        if (m_cards[i].present) info->cards[info->card_count++] = m_pDesc->cards[i].info;
    }
}

int CSimCardTable::PresentCount() {
    ATLock_t hold(&m_lock);
    int n = 0;
    for (int i = 0; i < Count(); ++i) n += m_cards[i].present ? 1 : 0;
    return n;
}

// Call with the lock held. With cards 1 and 3 present, index 1 makes seen 0 at card 1 and 1 at
// card 3, so the result is 3; a negative index gives -1.
int CSimCardTable::FindPresent(int index) {
    for (int i = 0, seen = -1; index >= 0 && i < Count(); ++i) {
        if (m_cards[i].present && ++seen == index) return i;
    }
    return -1;
}

int CSimCardTable::FindPort(ZRAPI_HANDLE card, int32_t port, int* index) {
    CSimObject* object = m_handles.Acquire(card, SIM_KIND_CARD);
    if (!object) return ZR_ERR_PARAM;
    const CSimCardHandle* h = static_cast<CSimCardHandle*>(object);
    const int i = h->m_nCard;
    // Presence alone is not enough: a handle opened at instance 1 meets instance 3 once the card
    // has left and come back, and must stay refused.
    const bool current = m_cards[i].present && m_cards[i].instance == h->m_nInstance;
    object->Release();
    if (!current) return ZR_ERR_DEVICE_REMOVED;
    if (port < 0 || uint32_t(port) >= m_pDesc->cards[i].info.port_count) return ZR_ERR_PARAM;
    *index = i;
    return ZR_OK;
}

int CSimCardTable::Open(int card, ZRAPI_HANDLE* out) {
    ATLock_t hold(&m_lock);
    SIM_CARD_STATE& c = m_cards[card];
    if (!c.present) return ZR_ERR_DEVICE_REMOVED;
    if (c.open) return ZR_ERR_CARD_OPEN;
    // Asked after the presence and open checks, so an open that is refused anyway does not use up
    // a counted failure.
    int failure = TakeFailure(card, SIM_FAIL_OPEN);
    if (failure) return failure;
    CSimCardHandle* object = new (std::nothrow) CSimCardHandle(card, c.instance);
    if (!object) return ZR_ERR_MEMORY;
    ZRAPI_HANDLE h = m_handles.Insert(object);
    // Drops the creator's reference; the table's own keeps the object, and if Insert failed this
    // frees it.
    object->Release();
    if (!h) return ZR_ERR_MEMORY;
    c.open = h;
    *out = h;
    m_pLogger->Printf("card %d opened\n", card);
    return ZR_OK;
}

int CSimCardTable::Close(ZRAPI_HANDLE card) {
    STREAMS streams;
    int index = 0;
    {
        ATLock_t hold(&m_lock);
        CSimObject* object = m_handles.Take(card, SIM_KIND_CARD);
        if (!object) return ZR_ERR_PARAM;
        index = static_cast<CSimCardHandle*>(object)->m_nCard;
        object->Release();
        // A handle of an earlier arrival no longer owns the card or anything on it.
        if (m_cards[index].open != card) return ZR_OK;
        m_cards[index].open = nullptr;
        CollectStreams(index, &streams);
    }
    // The braces above end the lock first. The references taken by CollectStreams keep the streams
    // alive until here.
    EndStreams(index, &streams);
    m_pLogger->Printf("card %d closed\n", index);
    return ZR_OK;
}

void CSimCardTable::CloseAll() {
    for (int i = 0; i < Count(); ++i) {
        STREAMS streams;
        {
            ATLock_t hold(&m_lock);
            CollectStreams(i, &streams);
            // The card handle itself stays in the handle table; a later Close of it finds open
            // cleared and returns ZR_OK without ending anything twice.
            m_cards[i].open = nullptr;
        }
        EndStreams(i, &streams);
    }
}

void CSimCardTable::DropHandles() {
    m_handles.Clear();
    ATLock_t hold(&m_lock);
    for (SIM_CARD_STATE& card : m_cards) {
        for (SIM_PORT_STATE& port : card.ports) {
            for (SIM_CONTROL_VALUE& v : port.controls) {
                delete[] v.data;
                // Resetting the entry lets this run again, as the destructor does after an earlier
                // call, without a second delete of the same data.
                v = SIM_CONTROL_VALUE();
            }
        }
    }
}

void CSimCardTable::SetFailure(int card, SIM_FAIL_OP op, int32_t code, uint32_t count) {
    ATLock_t hold(&m_lock);
    m_cards[card].fail_code[op] = code;
    m_cards[card].fail_count[op] = code ? count : 0;
}

int CSimCardTable::TakeFailure(int card, SIM_FAIL_OP op) {
    ATLock_t hold(&m_lock);
    SIM_CARD_STATE& c = m_cards[card];
    int32_t code = c.fail_code[op];
    // The code was copied first, so the last counted call still gets it. With count 2, two calls
    // fail and the third gets 0; a count of 0 is never decremented and the failure stays.
    if (code && c.fail_count[op] && --c.fail_count[op] == 0) c.fail_code[op] = 0;
    if (code) m_pLogger->Printf("card %d: %s fails with %d as told\n", card, kFailOpNames[op], code);
    return code;
}

void CSimCardTable::SetSignalSwitchHold(int card, uint32_t ms) {
    ATLock_t hold(&m_lock);
    m_cards[card].signalcb_hold_ms = ms;
}

void CSimCardTable::HoldSignalSwitch(int card) {
    uint32_t ms = 0;
    {
        ATLock_t hold(&m_lock);
        ms = m_cards[card].signalcb_hold_ms;
        // Read and cleared in one locked step, so two switches at once cannot both take the same
        // hold.
        m_cards[card].signalcb_hold_ms = 0;
    }
    if (!ms) return;
    m_pLogger->Printf("card %d: signalcb held %u ms as told\n", card, ms);
    Sleep(ms);
}

bool CSimCardTable::ChangePresence(int card, bool present) {
    STREAMS streams;
    {
        ATLock_t hold(&m_lock);
        SIM_CARD_STATE& c = m_cards[card];
        if (c.present == present) return false;
        c.present = present;
        // Counts removals as well as arrivals, so it takes the values 1, 2, 3 over a removal and a
        // return.
        ++c.instance;  // handles of the earlier arrival become stale
        c.open = nullptr;
        CollectStreams(card, &streams);
    }
    EndStreams(card, &streams);
    m_pLogger->Printf("card %d %s\n", card, present ? "arrived" : "removed");
    // Posted last, when the card's streams have been stopped and its signal callbacks cleared.
    m_pCallbacks->PostDeviceChange(present ? SIMCARD_DEVICE_ARRIVED : SIMCARD_DEVICE_REMOVED, uint64_t(card));
    return true;
}

CSimStream* CSimCardTable::TakeStream(ZRAPI_HANDLE handle, SIM_KIND kind) {
    ATLock_t hold(&m_lock);
    CSimStream* object = static_cast<CSimStream*>(m_handles.Take(handle, kind));
    // A stream handle does not say which port it is on, so all ports are searched. The slot may
    // already be empty if CollectStreams came first; the caller still gets the stream and must
    // release it.
    for (int i = 0; object && i < Count(); ++i) {
        for (SIM_PORT_STATE& port : m_cards[i].ports) {
            if (port.capture == object) port.capture = nullptr;
            if (port.send == object) port.send = nullptr;
        }
    }
    return object;
}

CSimStream* CSimCardTable::AcquireStream(ZRAPI_HANDLE handle, SIM_KIND kind) {
    // The cast is unchecked: kind must be a capture or send kind, not SIM_KIND_CARD.
    return static_cast<CSimStream*>(m_handles.Acquire(handle, kind));
}

void CSimCardTable::CollectStreams(int card, STREAMS* out) {
    int n = 0;
    for (SIM_PORT_STATE& port : m_cards[card].ports) {
        out->captures[n] = port.capture;
        out->sends[n] = port.send;
        // The slot holds no reference of its own, so without this one a stop through the stream's
        // handle could free the object before EndStreams reaches it.
        if (port.capture) port.capture->AddRef();
        if (port.send) port.send->AddRef();
        port.capture = nullptr;
        port.send = nullptr;
        ++n;
    }
}

void CSimCardTable::EndStreams(int card, STREAMS* streams) {
    for (int i = 0; i < ZRAPI_MAX_PORTS; ++i) {
        if (CSimCapture* capture = streams->captures[i]) {
            capture->Stop();
            capture->Release();
        }
        if (CSimSend* send = streams->sends[i]) {
            send->Stop();
            send->Release();
        }
    }
    m_pCallbacks->ClearCard(card);
}
