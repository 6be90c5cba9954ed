// The signal-change and device-changed callbacks: registrations and one library thread that
// calls them in the order the changes happened. Switching a callback off waits for a call of
// it that is running on another thread, so that none runs once the switch has returned; on
// the callback thread itself (a callback that switches callbacks off) it cannot and need not.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"

class CSimCallbacks {
public:
    enum { kQueue = 64, kWaitMs = 5000 };

    CSimCallbacks();
    ~CSimCallbacks();
    CSimCallbacks(const CSimCallbacks&) = delete;
    CSimCallbacks& operator=(const CSimCallbacks&) = delete;

    bool Start();
    // Ends the thread; queued changes are dropped.
    void Stop();

    // Registers the port's callback, or with cb NULL drops it. It waits for nothing, so that
    // a step of the card table may make it: the check of the port and the switch are then one.
    void SetSignalCallback(int card, int port, ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx);
    // Once the port's callback is dropped: 0 when no call of it runs on another thread any more,
    // ZR_ERR_TIME_OUT when a running call did not end within kWaitMs (it is off all the same).
    int WaitSignalIdle(int card, int port);
    int SetDeviceCallback(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx);
    // Switches off every signal callback of the card.
    int ClearCard(int card);
    bool HasSignalCallback(int card, int port);

    void PostSignalChange(int card, int port, uint64_t value);
    void PostDeviceChange(uint64_t value1, uint64_t value2);

private:
    enum { kDevice = -1, kNone = -2 };
    struct SIGNAL_REG {
        ZRAPI_SIGNAL_CHANGE_CB cb;
        void* ctx;
    };
    struct CHANGE {
        int card;  // kDevice for a device change
        int port;
        uint64_t value1;
        uint64_t value2;
    };

    static DWORD WINAPI CallbackThread(void* param);
    void Run();
    void Post(const CHANGE& change);
    // With m_cs held: waits while a call of (card, port) runs on another thread.
    int WaitIdle(int card, int port);

    CRITICAL_SECTION m_cs;
    CONDITION_VARIABLE m_cvIdle;
    SIGNAL_REG m_signal[ZRAPI_MAX_CARDS][ZRAPI_MAX_PORTS];
    ZRAPI_DEVICE_CHANGED_CB m_deviceCb;
    void* m_deviceCtx;
    CHANGE m_queue[kQueue];
    int m_nHead;
    int m_nCount;
    int m_nRunningCard;  // the call in progress: a card, kDevice or kNone
    int m_nRunningPort;
    bool m_bQuit;
    HANDLE m_hWake;
    HANDLE m_hThread;
    DWORD m_nThreadId;
};
