// The simulated cards between init and uninit: each card's description record and run-time
// state under one lock, the handles that name cards, captures and sends, the failures that
// the control channel tells, and the cards' presence. The front ends (the card API, the
// control channel, maintenance) check their arguments and act on a card through WithCard,
// WithPort or WithPresentCard, which hold the lock for the whole step, so that a check and the
// change it allows are one. The lock is re-entrant: the look-ups, TakeFailure and Launch may
// be called inside a step; Close, CloseAll and ChangePresence stop streams and must not be.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "cardapi/zrresult.h"
#include "outside/cardapi_sim/sim_callbacks.h"
#include "outside/cardapi_sim/sim_description.h"
#include "outside/cardapi_sim/sim_description_file.h"
#include "outside/cardapi_sim/sim_flash.h"
#include "outside/cardapi_sim/sim_handles.h"
#include "outside/cardapi_sim/sim_logger.h"
#include "service/lock.h"

class CSimCapture;
class CSimSend;
class CSimStream;

// The operations that the control channel can make fail.
enum SIM_FAIL_OP {
    SIM_FAIL_OPEN,
    SIM_FAIL_CAPTURE,
    SIM_FAIL_SEND,
    SIM_FAIL_SETDATA,
    SIM_FAIL_ERASE,    // the next flash session's erase never ends
    SIM_FAIL_PROGRAM,  // the next flash session's first data word after the erase leaves busy set
    SIM_FAIL_CONFIG,   // SetPortConfig answers the code and keeps the byte
    SIM_FAIL_CREATE,   // ZRMaintance_Create gives NULL
    SIM_FAIL_SIGNALCB, // ZRApi_SetSignalChangeCallBack answers the code and switches nothing
    SIM_FAIL_OPS
};

// The control channel's name of an operation ("open", "capture", ...).
const char* SimFailName(int op);

struct SIM_CONTROL_VALUE {
    uint32_t id;
    uint32_t size;
    uint8_t* data;  // NULL: unused entry
};

struct SIM_PORT_STATE {
    enum { kControls = 16 };
    SIM_SIGNAL signal;
    volatile LONG input_generation;  // counts input changes (a capture of an older input stops delivering)
    CSimCapture* capture;            // the running capture; its handle holds the reference
    CSimSend* send;                  // the running send
    SIM_CONTROL_VALUE controls[kControls];
};

struct SIM_CARD_STATE {
    bool present;
    uint32_t instance;        // counts arrivals: handles of an earlier arrival are stale
    ZRAPI_HANDLE open;        // the card handle while the card is open, else 0
    SIM_PORT_STATE ports[ZRAPI_MAX_PORTS];
    int32_t fail_code[SIM_FAIL_OPS];
    uint32_t fail_count[SIM_FAIL_OPS];  // 0: until cleared
    uint32_t signalcb_hold_ms;  // the next signal-callback switch returns this much later
    bool maintenance_open;    // a maintenance object has opened the card
    bool serial_written;      // written_serial replaces the description's serial
    GUID written_serial;
    CSimFlash flash;
    wchar_t settings_file[MAX_PATH];  // "<description>_cardN.txt": the written serial and port byte
};

// A card as a step sees it, while the lock is held.
struct SIM_CARD_REF {
    int index;               // in the description
    ZRAPI_CARD_INFO& info;   // the description's record; maintenance changes its port byte
    SIM_CARD_STATE& state;
};

class CSimCardTable {
public:
    CSimCardTable(CSimCallbacks* callbacks, CSimLogger* logger);
    ~CSimCardTable();
    CSimCardTable(const CSimCardTable&) = delete;
    CSimCardTable& operator=(const CSimCardTable&) = delete;

    // Takes the parsed description (at init, before any other call) and sets each card up as
    // it starts, with its files beside the description.
    void Load(SIM_DESCRIPTION* description, const CSimDescriptionFile& file);
    // The description: its cards' device paths, types and models do not change once loaded.
    const SIM_DESCRIPTION* Description() const { return m_pDesc; }
    int Count() const { return m_pDesc ? m_pDesc->card_count : 0; }
    // The card with this device path, or -1.
    int FindPath(const wchar_t* device_path) const;
    // The records of the present cards, as the device table lists them.
    void ListPresent(ZRAPI_DEVICE_INFO* info);
    int PresentCount();

    // fn(SIM_CARD_REF&) with the lock held: its result.
    template <class F>
    int WithCard(int card, F fn) {
        ATLock_t hold(&m_lock);
        SIM_CARD_REF ref = Ref(card);
        return fn(ref);
    }
    // The same for the index-th present card, as ListPresent gives them; ZR_ERR_UNKNOWN_DEVICE
    // when there is none.
    template <class F>
    int WithPresentCard(int index, F fn) {
        ATLock_t hold(&m_lock);
        const int card = FindPresent(index);
        return card < 0 ? int(ZR_ERR_UNKNOWN_DEVICE) : WithCard(card, fn);
    }
    // fn(SIM_CARD_REF&, SIM_PORT_STATE&) for a port of an open card handle, with the lock
    // held; ZR_ERR_PARAM for a bad handle or port, ZR_ERR_DEVICE_REMOVED for a handle of an
    // earlier arrival of the card.
    template <class F>
    int WithPort(ZRAPI_HANDLE card, int32_t port, F fn) {
        ATLock_t hold(&m_lock);
        int index = 0;
        const int r = FindPort(card, port, &index);
        if (r) return r;
        SIM_CARD_REF ref = Ref(index);
        return fn(ref, ref.state.ports[port]);
    }

    // Opens a card: a card handle that stays good until it is closed or the card leaves.
    int Open(int card, ZRAPI_HANDLE* out);
    // Closes a card handle, ending the card's captures, sends and signal callbacks.
    int Close(ZRAPI_HANDLE card);
    // Ends every capture, send and signal callback of every card, as if each was closed.
    void CloseAll();
    // Drops every handle and stored control value (at uninit, once no stream thread runs).
    void DropHandles();

    // Makes op answer code instead of working, count times (0: until cleared); code 0 clears it.
    void SetFailure(int card, SIM_FAIL_OP op, int32_t code, uint32_t count);
    // The code that op answers now, or 0 when it is to work.
    int TakeFailure(int card, SIM_FAIL_OP op);
    // Makes the card's next signal-callback switch return ms later (0: at once).
    void SetSignalSwitchHold(int card, uint32_t ms);
    // Sleeps out that hold, once; outside every step.
    void HoldSignalSwitch(int card);

    // The card arrives or leaves: its handles, streams and callbacks end, and the
    // device-changed callback follows. False, doing nothing, when it is so already.
    bool ChangePresence(int card, bool present);

    // Inside WithPort: starts a new capture or send (taking its first reference) and gives it
    // a handle and the port's slot; 0 or the card result code.
    template <class T>
    int Launch(T* object, T** slot, ZRAPI_HANDLE* out) {
        if (!object) return ZR_ERR_MEMORY;
        int r = object->Start();
        ZRAPI_HANDLE h = r ? nullptr : m_handles.Insert(object);
        if (!r && !h) {
            object->Stop();
            r = ZR_ERR_MEMORY;
        }
        if (!r) {
            *slot = object;  // the handle's reference keeps it
            *out = h;
        }
        object->Release();
        return r;
    }
    // The stream of a handle, out of the table and off its port, with the table's reference.
    CSimStream* TakeStream(ZRAPI_HANDLE handle, SIM_KIND kind);
    // The stream of a handle with a new reference, or NULL.
    CSimStream* AcquireStream(ZRAPI_HANDLE handle, SIM_KIND kind);

private:
    // The captures and sends taken off a card's ports, to be stopped without the lock.
    struct STREAMS {
        CSimCapture* captures[ZRAPI_MAX_PORTS];
        CSimSend* sends[ZRAPI_MAX_PORTS];
    };

    SIM_CARD_REF Ref(int card) { return SIM_CARD_REF{card, m_pDesc->cards[card].info, m_cards[card]}; }
    int FindPresent(int index);
    // The card of an open card handle and port; 0 or the result code.
    int FindPort(ZRAPI_HANDLE card, int32_t port, int* index);
    // With the lock held.
    void CollectStreams(int card, STREAMS* out);
    // Without the lock: stops the streams and switches the card's signal callbacks off.
    void EndStreams(int card, STREAMS* streams);

    TLock_t m_lock;  // guards the card states and the description's records
    SIM_DESCRIPTION* m_pDesc;
    SIM_CARD_STATE m_cards[ZRAPI_MAX_CARDS];
    CSimHandleTable m_handles;
    CSimCallbacks* const m_pCallbacks;
    CSimLogger* const m_pLogger;
};
