// The simulated card library: the cards of the description with their run-time state, and
// every card API operation. One instance exists between ZRApi_SystemInit and _SystemUninit.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_interfaces.h"
#include "cardapi/zrapi_records.h"
#include "outside/cardapi_sim/sim_callbacks.h"
#include "outside/cardapi_sim/sim_control_server.h"
#include "outside/cardapi_sim/sim_description.h"
#include "outside/cardapi_sim/sim_flash.h"
#include "outside/cardapi_sim/sim_handles.h"
#include "outside/logging/line_file.h"
#include "outside/cardapi_sim/sim_logger.h"
#include "outside/cardapi_sim/sim_text.h"
#include "outside/cardapi_sim/sim_workers.h"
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
    SIM_FAIL_OPS
};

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
    bool maintenance_open;    // a maintenance object has opened the card
    bool serial_written;      // written_serial replaces the description's serial
    GUID written_serial;
    CSimFlash flash;
};

class CSimLibrary {
public:
    CSimLibrary();
    ~CSimLibrary();
    CSimLibrary(const CSimLibrary&) = delete;
    CSimLibrary& operator=(const CSimLibrary&) = delete;

    int Init(const ZRAPI_INIT_PARAM* param);
    // Ends every capture, send and callback and closes every card and named object.
    void Uninit();

    IZRApiLogger* Logger() { return &m_logger; }
    const ZRAPI_DEBUG_INFO* DebugInfo() const { return &m_debug; }
    int GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size);
    const wchar_t* CardDescription(uint32_t card_type) const;
    int OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info);
    int CloseCard(ZRAPI_HANDLE card);
    int GetPortParam(const ZRAPI_CARD_INFO* info, int32_t port, uint32_t* value1, uint32_t* value2);
    int GetMediaInfo(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card, int32_t port);
    int GetControl(void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port);
    int SetControl(const void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port);
    int SetSignalCallback(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable, ZRAPI_HANDLE card, int32_t port);
    int BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                     int32_t port);
    int StopCapture(ZRAPI_HANDLE capture);
    int BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                  int32_t port);
    int StopSend(ZRAPI_HANDLE send);
    int SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send);
    int SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx);
    int OnDeviceArrival(const wchar_t* device_path);

    // Maintenance (sim_maintenance.h): index counts the present cards, as GetDeviceinfo lists
    // them. The objects must be released before Uninit.
    int MaintenanceCount();
    IZRMaintance* CreateMaintenance(int index);
    bool MaintenanceOpen(int card, bool open);
    // Reads (value NULL) or writes a register; a card not opened for maintenance reads 0.
    uint32_t MaintenanceRegister(int card, uint32_t offset, const uint32_t* value);
    // Writes the serial when given; the serial the card now holds.
    GUID MaintenanceSerial(int card, const GUID* serial);
    int MaintenancePortConfig(int card, uint8_t port_config);

    // One command of the control channel for card index card (simcard_control.h).
    int Control(int card, const char* command, char* reply, uint32_t reply_size);

private:
    int LoadDescription();
    // "<description>_cardN.txt": "serial={...} port_config=0xNN", rewritten on each change.
    void SaveMaintenance(int card);
    void ResolvePath(const wchar_t* written, const wchar_t* default_suffix, wchar_t* out) const;
    // The card of an open card handle and port, with m_lock held; 0 or the result code.
    int FindPort(ZRAPI_HANDLE card, int32_t port, int* index);
    int TakeFailure(int card, SIM_FAIL_OP op);
    // Ends the captures and sends of a card (with m_lock held the objects are collected; the
    // caller stops them after releasing it).
    int CollectStreams(int card, CSimCapture** captures, CSimSend** sends);
    void StopStreams(int count, CSimCapture** captures, CSimSend** sends);
    // Starts a new capture or send (taking its first reference) and gives it a handle and
    // the port's slot; 0 or the card result code.
    template <class T>
    int Launch(T* object, T** slot, ZRAPI_HANDLE* out);
    // The stream of a handle, out of the table and off its port, with the table's reference.
    CSimStream* TakeStream(ZRAPI_HANDLE handle, SIM_KIND kind);
    // The card arrives or leaves: its handles, streams and callbacks end, and the
    // device-changed callback follows. False, doing nothing, when it is so already.
    bool ChangePresence(int card, bool present);

    int ControlSignal(int card, const WORDS_t& words, char* reply, uint32_t size);
    int ControlPresence(int card, const WORDS_t& words, char* reply, uint32_t size);
    int ControlFail(int card, const WORDS_t& words, char* reply, uint32_t size);
    int ControlStatus(int card, const WORDS_t& words, char* reply, uint32_t size);
    static int ControlHandler(void* ctx, int card, const char* command, char* reply, uint32_t size);

    TLock_t m_lock;  // guards the card states and the description
    SIM_DESCRIPTION* m_pDesc;
    SIM_CARD_STATE m_cards[ZRAPI_MAX_CARDS];
    wchar_t m_szDescriptionPath[MAX_PATH];
    CSimHandleTable m_handles;
    CSimLogger m_logger;
    CLineFile m_record;
    ZRAPI_DEBUG_INFO m_debug;
    CSimCallbacks m_callbacks;
    CSimControlServer m_control;
    CSimWorkers m_workers;
    uint32_t m_nSendIds;
};
