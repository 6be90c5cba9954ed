// CZRCardServerPortCapture: a port that can capture. One card-API capture is shared by every
// client process that asks with the same sample bits; on each delivered frame or audio block
// every client's event is set. Signal-change subscribers are woken on every input change,
// which also stops the capture and drops its clients.
//
// Lock order: m_captureLock, then the lock of either client list (each list's own). The capture
// lock is held through every start and stop of the card API's capture and through the handling
// of a signal change; the data callbacks take only the capture clients' lock, which no card-API
// call is made under.
#pragma once

#include "service/lock.h"
#include "service/port_clients.h"
#include "service/port_server.h"

class CZRCardServerPortCapture : public CZRCardServerPort, private ICaptureRequests {
public:
    CZRCardServerPortCapture(const IPortCard* card, uint32_t port);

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

    // Each takes the capture lock itself (re-entrant: the requests hold it already).
    int StartCardCapture(uint32_t bits, uint32_t flag);
    void StopCardCapture();
    // Switched only with no lock held: switching the callback off waits for one that is
    // running, and the callback takes the capture lock. 0, or the card API's result of a
    // switch it refused, which leaves the callback as it was.
    int SwitchSignalCallback(bool on);

    TLock_t m_captureLock;
    ZRAPI_HANDLE m_hCapture;
    uint32_t m_nVideoSampleBits;
    CCaptureClients_t m_captureClients;  // of the running capture: empty while none runs
    CSignalClients_t m_signalClients;
    bool m_bSignalCallbackOn;  // the card API holds the callback; on the port thread and in Close only
};
