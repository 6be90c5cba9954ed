// CZRCardServerPortCapture: a port that can capture. One card-API capture is shared by every
// client process that asks with the same sample bits; on each delivered frame or audio block
// every client's event is set. Signal-change subscribers are woken on every input change,
// which also stops the capture and drops its clients.
#pragma once

#include <list>

#include "service/lock.h"
#include "service/port_server.h"

struct CAPTURE_CLIENT {
    HANDLE hVideoEvent = nullptr;
    HANDLE hAudioEvent = nullptr;
    uint32_t pid = 0;
};

struct SIGNAL_CLIENT {
    HANDLE hEvent = nullptr;
    uint32_t pid = 0;
};

class CZRCardServerPortCapture : public CZRCardServerPort, private ICaptureRequests {
public:
    CZRCardServerPortCapture(const IPortCard* card, uint32_t port);
    ~CZRCardServerPortCapture() override;

    void Close(int result) override;
    // Capture clients whose processes ended; the capture stops when none is left.
    void DropEndedClients() override;

private:
    int SetSignalNotify(uint32_t pid, int on) override;
    int BeginCapture(uint32_t pid, const COMMAND_REQUEST& request) override;
    int StopCapture(uint32_t pid) override;

    static void ZRAPI_CALL VideoDataCB(ZRAPI_CAPTURE_DATA* data, void* context);
    static void ZRAPI_CALL AudioDataCB(ZRAPI_CAPTURE_DATA* data, void* context);
    static void ZRAPI_CALL SignalChangedCB(uint64_t value, void* context);
    void Port_SignalChangedCB();

    // Called with m_captureLock held.
    void StopCardCapture();
    void DropEndedCaptureClients();
    // Called with m_clientLock held.
    bool RemoveDeadCaptureClient();
    void DropAllCaptureClients();
    // Called with m_signalLock held.
    void RemoveDeadSignalClient();
    // The card API's signal callback is switched only with no lock held: switching it off
    // waits for a callback that is running, and the callback takes the locks.
    void SwitchSignalCallback(bool on);

    TLock_t m_captureLock;
    ZRAPI_HANDLE m_hCapture;
    uint32_t m_nVideoSampleBits;
    TLock_t m_clientLock;
    std::list<CAPTURE_CLIENT*> m_captureClients;
    TLock_t m_signalLock;
    std::list<SIGNAL_CLIENT*> m_signalClients;
    bool m_bSignalCallbackOn;  // on the port thread and in Close only
};
