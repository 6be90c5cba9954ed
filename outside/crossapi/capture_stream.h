// CCaptureStream: one capture of this process (a capture handle). Its thread waits for the
// video and audio events that the service sets for this process and hands every new frame
// and audio block of the port's capture to the caller's callbacks as ZRAPI_CAPTURE_DATA.
#pragma once

#include <windows.h>

#include "cardapi/zrapi_records.h"
#include "common/module_thread.h"
#include "outside/crossapi/capture_rings.h"
#include "outside/crossapi/ref_counted.h"

class CCaptureStream : public CRefCounted_t {
public:
    CCaptureStream(const GUID& serial, int32_t port, const ZRAPI_CAPTURE_PARAM& param);

    const GUID& Serial() const { return m_serial; }
    int32_t Port() const { return m_nPort; }
    // After the service's begin capture: opens this process's events and the rings, starts
    // the thread. False when the events cannot be opened or the thread cannot start.
    bool Start();
    // No callback runs after Stop returns (unless it is called from a callback, which then is
    // the last). timeout_ms bounds the wait for a callback in progress: false when one still
    // ran then (or Stop runs in one).
    bool Stop(DWORD timeout_ms);

private:
    ~CCaptureStream() override;
    static void CaptureThread(CRefCounted_t* owner, HANDLE quit);
    void Run(HANDLE quit);
    // Hands everything new to the callbacks; false when asked to quit.
    bool Deliver(HANDLE quit);

    GUID m_serial;
    int32_t m_nPort;
    ZRAPI_CAPTURE_PARAM m_param;
    HANDLE m_hVideo;
    HANDLE m_hAudio;
    CCaptureRings m_rings;
    CModuleThread_t m_thread;
};
