/*
 * Shares one card capture per port among many client processes. BeginCapture adds a client to the
 * running capture or starts a new one; StopCapture, DropEndedClients, a signal change and Close
 * can end it. m_hCapture tells whether a capture runs, and it changes together with the client
 * list under m_captureLock. The card API's callbacks pass no data on from here: they set the
 * clients' events. Signal subscribers are a separate list, and the card's signal callback is
 * switched on and off to follow it.
 */
#include "service/port_capture.h"

#include "cardapi/zrapi.h"
#include "service/service_log.h"

CZRCardServerPortCapture::CZRCardServerPortCapture(const IPortCard* card, uint32_t port)
    : CZRCardServerPort(card, port, this, nullptr),
      m_hCapture(nullptr),
      m_nVideoSampleBits(0),
      m_captureClients(card->CardInfo()->serial, port),
      m_signalClients(card->CardInfo()->serial, port),
      m_bSignalCallbackOn(false) {}

void CZRCardServerPortCapture::Close(int result) {
    CloseQueue(result);
    {
        // The scope ends before SwitchSignalCallback below, because a signal callback still
        // running may be waiting for this lock.
        ATLock_t capture(&m_captureLock);
        StopCardCapture();
        m_captureClients.DropAll();
    }
    m_signalClients.DropAll();
    // One that the card refuses to switch off ends with the card's close, which follows: the
    // card server deletes its ports only after that.
    if (SwitchSignalCallback(false) != ZR_OK) m_bSignalCallbackOn = false;
    ReleaseBlock();
}

int CZRCardServerPortCapture::SwitchSignalCallback(bool on) {
    if (on == m_bSignalCallbackOn) return ZR_OK;
    const int r = on ? ZRApi_SetSignalChangeCallBack(&CZRCardServerPortCapture::SignalChangedCB, this, 1,
                                                     CardHandle(), int32_t(m_nPort))
                     : ZRApi_SetSignalChangeCallBack(nullptr, nullptr, 0, CardHandle(), int32_t(m_nPort));
    if (r != ZR_OK) {
        ServiceLog("(card:%u port:%u) signal callback not switched %s: %d \n", CardIndex(), m_nPort, on ? "on" : "off",
                   r);
        return r;
    }
    m_bSignalCallbackOn = on;
    return ZR_OK;
}

int CZRCardServerPortCapture::SetSignalNotify(uint32_t pid, int on) {
    // Ended subscribers must not keep the callback on. With 10 ended and 20 unsubscribing, the
    // sweep leaves {20}, Leave returns 0 and the callback goes off; without the sweep it would
    // return 1.
    m_signalClients.DropEnded();
    if (on) {
        const bool joined = m_signalClients.Join(pid) == JOIN_ADDED;
        // Switched on after the join, so that a change reported at once already finds pid's event
        // in the list.
        const int r = SwitchSignalCallback(true);
        // A subscriber that the card would never call back for is not kept.
        if (r != ZR_OK && joined) m_signalClients.Leave(pid);
        return r;
    }
    // A callback the card refuses to switch off stays on, and the next request tries again.
    return SwitchSignalCallback(m_signalClients.Leave(pid) != 0);
}

int CZRCardServerPortCapture::StartCardCapture(uint32_t bits, uint32_t flag) {
    ATLock_t capture(&m_captureLock);
    ZRAPI_CAPTURE_PARAM param = {};
    param.video_sample_bits = bits;
    param.video_cb = &CZRCardServerPortCapture::VideoDataCB;
    param.video_ctx = this;
    param.audio_cb = &CZRCardServerPortCapture::AudioDataCB;
    param.audio_ctx = this;
    param.capture_flag = flag;
    ZRAPI_HANDLE handle = nullptr;
    int r = ZRApi_BeginCapture(&handle, &param, ZRAPI_CAPTURE_PARAM_SIZE, CardHandle(), int32_t(m_nPort));
    if (r != ZR_OK) return r;
    // Set only on success; after a failure m_hCapture keeps saying that no capture runs.
    m_hCapture = handle;
    m_nVideoSampleBits = bits;
    return ZR_OK;
}

// Does nothing when no capture runs, so callers need not check. The client list is left alone:
// emptying it is the caller's part.
void CZRCardServerPortCapture::StopCardCapture() {
    ATLock_t capture(&m_captureLock);
    if (m_hCapture == nullptr) return;
    ZRApi_StopCapture(m_hCapture);
    m_hCapture = nullptr;
}

int CZRCardServerPortCapture::BeginCapture(uint32_t pid, const COMMAND_REQUEST& request) {
    const uint32_t bits = request.param.capture.video_sample_bits;
    ATLock_t capture(&m_captureLock);
    if (m_hCapture != nullptr) {
        // Suppose a capture runs at 8 bits and a client asks for 10. While a live client is left
        // the answer is JOIN_REFUSED, even if that client is pid itself; once all have ended it is
        // JOIN_ALL_ENDED, and the capture is restarted at 10 below.
        const CLIENT_JOIN join = m_captureClients.JoinLive(pid, bits == m_nVideoSampleBits);
        switch (join) {
        case JOIN_ADDED:
            ServiceCaptureLog("(card:%u port:%u) port have Captured, add client pid \n", CardIndex(), m_nPort);
            return ZR_OK;
        case JOIN_ALREADY:
            ServiceCaptureLog("(card:%u port:%u) request pid have capturing \n", CardIndex(), m_nPort);
            return ZR_OK;
        case JOIN_REFUSED:
            ServiceCaptureLog(
                "(card:%u port:%u) port have capturing, request video_sample_bits=%u, capture sample bits=%u  \n",
                CardIndex(), m_nPort, bits, m_nVideoSampleBits);
            return ZR_ERR_PARAM;
        case JOIN_ALL_ENDED:
        case JOIN_EMPTY:
            StopCardCapture();
            ServiceCaptureLog(join == JOIN_ALL_ENDED
                                  ? "(card:%u port:%u) ServerPortCapture Remove DeadCaptureClient, stop old capture \n"
                                  : "(card:%u port:%u) ServerPortCapture CaptureClient=0, stop old capture \n",
                              CardIndex(), m_nPort);
            break;
        }
    }
    int r = StartCardCapture(bits, request.param.capture.capture_flag);
    if (r != ZR_OK) return r;
    ServiceCaptureLog("(card:%u port:%u) port clear all old, begin new Capture \n", CardIndex(), m_nPort);
    // Joined only after the card accepted the capture, so a failed start leaves the list empty.
    // Frames delivered before this point wake nobody.
    m_captureClients.Join(pid);
    return ZR_OK;
}

int CZRCardServerPortCapture::StopCapture(uint32_t pid) {
    ATLock_t capture(&m_captureLock);
    if (m_hCapture == nullptr) return ZR_OK;
    // A pid that is no client changes nothing and still gets ZR_OK. With clients {10, 20}, the
    // stop from 10 leaves 1 and the capture runs on; the stop from 20 leaves 0 and ends it.
    const size_t left = m_captureClients.Leave(pid);
    if (left == 0) {
        StopCardCapture();
        ServiceCaptureLog("(card:%u port:%u) capture closed \n", CardIndex(), m_nPort);
    } else {
        ServiceCaptureLog("(card:%u port:%u) still capturing, client count=%u \n", CardIndex(), m_nPort,
                          unsigned(left));
    }
    return ZR_OK;
}

void CZRCardServerPortCapture::DropEndedClients() {
    // A port busy starting or stopping its capture is left to the next sweep: the caller holds
    // the card list, which every request needs.
    if (!m_captureLock.TryLock()) return;
    if (m_hCapture != nullptr) {
        const CLIENT_SWEEP sweep = m_captureClients.DropEnded();
        if (sweep.dropped) {
            if (sweep.left == 0) StopCardCapture();
            ServiceCaptureLog("(card:%u port:%u) ended capture clients dropped, %s \n", CardIndex(), m_nPort,
                              sweep.left != 0 ? "still capturing" : "capture closed");
        }
    }
    // Locked by hand because of TryLock, so no return may be added between there and here.
    m_captureLock.Unlock();
}

void ZRAPI_CALL CZRCardServerPortCapture::SignalChangedCB(uint64_t, void* context) {
    if (context) static_cast<CZRCardServerPortCapture*>(context)->Port_SignalChangedCB();
}

void CZRCardServerPortCapture::Port_SignalChangedCB() {
    ServiceCaptureLog("(card:%u port:%u) <<<< Port_SignalChangedCB coming \n", CardIndex(), m_nPort);
    ATLock_t capture(&m_captureLock);
    // Subscribers are woken last and the lock is held throughout: one that asks for a capture as
    // soon as it wakes waits for the lock, then starts a new capture instead of joining the old
    // one.
    StopCardCapture();
    m_captureClients.DropAll();
    m_signalClients.Wake(&SIGNAL_CLIENT::hEvent);
    ServiceCaptureLog("(card:%u port:%u) Port_SignalChangedCB process done >>>> \n", CardIndex(), m_nPort);
}

// Must not take m_captureLock: StopCardCapture holds it while the card API waits for running data
// callbacks, and the two would block each other.
void ZRAPI_CALL CZRCardServerPortCapture::VideoDataCB(ZRAPI_CAPTURE_DATA*, void* context) {
    if (context) static_cast<CZRCardServerPortCapture*>(context)->m_captureClients.Wake(&CAPTURE_CLIENT::hVideoEvent);
}

void ZRAPI_CALL CZRCardServerPortCapture::AudioDataCB(ZRAPI_CAPTURE_DATA*, void* context) {
    if (context) static_cast<CZRCardServerPortCapture*>(context)->m_captureClients.Wake(&CAPTURE_CLIENT::hAudioEvent);
}
