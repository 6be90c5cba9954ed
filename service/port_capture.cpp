#include "service/port_capture.h"

#include <new>

#include "cardapi/zrapi.h"
#include "service/process_alive.h"
#include "service/service_log.h"
#include "service/sharemem/share_mem.h"
#include "service/wire/object_names.h"

namespace {

void CloseEvent(HANDLE event) {
    if (event) CloseHandle(event);
}

void FreeClient(CAPTURE_CLIENT* client) {
    CloseEvent(client->hVideoEvent);
    CloseEvent(client->hAudioEvent);
    delete client;
}

void FreeClient(SIGNAL_CLIENT* client) {
    CloseEvent(client->hEvent);
    delete client;
}

template <class CLIENT>
CLIENT* FindClient(const std::list<CLIENT*>& clients, uint32_t pid) {
    for (CLIENT* c : clients) {
        if (c->pid == pid) return c;
    }
    return nullptr;
}

// Drops every entry whose process the system reports as ended; true when any was dropped.
template <class CLIENT>
bool DropDead(std::list<CLIENT*>& clients) {
    bool dropped = false;
    for (auto it = clients.begin(); it != clients.end();) {
        if (IsProcessGone((*it)->pid)) {
            FreeClient(*it);
            it = clients.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    return dropped;
}

HANDLE MakeClientEvent(const IPortCard* card, uint32_t port, SHARED_OBJECT kind, uint32_t pid) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, kind, card->CardInfo()->serial, uint16_t(port), pid))
        return nullptr;
    return CreateGlobalEvent(FALSE, FALSE, name);
}

template <class CLIENT>
void DropAll(std::list<CLIENT*>& clients) {
    for (CLIENT* c : clients) FreeClient(c);
    clients.clear();
}

}  // namespace

CZRCardServerPortCapture::CZRCardServerPortCapture(const IPortCard* card, uint32_t port)
    : CZRCardServerPort(card, port, this, nullptr),
      m_hCapture(nullptr),
      m_nVideoSampleBits(0),
      m_bSignalCallbackOn(false) {}

CZRCardServerPortCapture::~CZRCardServerPortCapture() {
    DropAll(m_captureClients);
    DropAll(m_signalClients);
}

void CZRCardServerPortCapture::Close(int result) {
    CloseQueue(result);
    {
        ATLock_t capture(&m_captureLock);
        StopCardCapture();
        ATLock_t clients(&m_clientLock);
        DropAllCaptureClients();
    }
    {
        ATLock_t signal(&m_signalLock);
        DropAll(m_signalClients);
    }
    SwitchSignalCallback(false);
    ReleaseBlock();
}

void CZRCardServerPortCapture::SwitchSignalCallback(bool on) {
    if (on == m_bSignalCallbackOn) return;
    if (on)
        ZRApi_SetSignalChangeCallBack(&CZRCardServerPortCapture::SignalChangedCB, this, 1, CardHandle(),
                                      int32_t(m_nPort));
    else
        ZRApi_SetSignalChangeCallBack(nullptr, nullptr, 0, CardHandle(), int32_t(m_nPort));
    m_bSignalCallbackOn = on;
}

void CZRCardServerPortCapture::RemoveDeadSignalClient() { DropDead(m_signalClients); }
bool CZRCardServerPortCapture::RemoveDeadCaptureClient() { return DropDead(m_captureClients); }
void CZRCardServerPortCapture::DropAllCaptureClients() { DropAll(m_captureClients); }

int CZRCardServerPortCapture::SetSignalNotify(uint32_t pid, int on) {
    bool any;
    {
        ATLock_t signal(&m_signalLock);
        RemoveDeadSignalClient();
        if (!on) {
            auto it = m_signalClients.begin();
            while (it != m_signalClients.end() && (*it)->pid != pid) ++it;
            if (it != m_signalClients.end()) {
                FreeClient(*it);
                m_signalClients.erase(it);
            }
        } else if (FindClient(m_signalClients, pid) == nullptr) {
            SIGNAL_CLIENT* client = new (std::nothrow) SIGNAL_CLIENT;
            if (client == nullptr) return ZR_ERR_MEMORY;
            client->pid = pid;
            client->hEvent = MakeClientEvent(m_pCard, m_nPort, SHARED_SIGNAL_EVENT, pid);
            m_signalClients.push_back(client);
        }
        any = !m_signalClients.empty();
    }
    SwitchSignalCallback(any);
    return ZR_OK;
}

void CZRCardServerPortCapture::StopCardCapture() {
    if (m_hCapture == nullptr) return;
    ZRApi_StopCapture(m_hCapture);
    m_hCapture = nullptr;
}

int CZRCardServerPortCapture::BeginCapture(uint32_t pid, const COMMAND_REQUEST& request) {
    uint32_t bits = request.param.capture.video_sample_bits;
    ATLock_t capture(&m_captureLock);
    if (m_hCapture == nullptr) {
        ATLock_t clients(&m_clientLock);
        DropAllCaptureClients();
    } else {
        bool dropped, left;
        {
            ATLock_t clients(&m_clientLock);
            dropped = RemoveDeadCaptureClient();
            left = !m_captureClients.empty();
        }
        if (!left) {
            StopCardCapture();
            ServiceCaptureLog(dropped ? "(card:%u port:%u) ServerPortCapture Remove DeadCaptureClient, stop old capture \n"
                                      : "(card:%u port:%u) ServerPortCapture CaptureClient=0, stop old capture \n",
                              CardIndex(), m_nPort);
        }
    }

    if (m_hCapture != nullptr) {
        if (bits != m_nVideoSampleBits) {
            ServiceCaptureLog(
                "(card:%u port:%u) port have capturing, request video_sample_bits=%u, capture sample bits=%u  \n",
                CardIndex(), m_nPort, bits, m_nVideoSampleBits);
            return ZR_ERR_PARAM;
        }
        ATLock_t clients(&m_clientLock);
        if (FindClient(m_captureClients, pid)) {
            ServiceCaptureLog("(card:%u port:%u) request pid have capturing \n", CardIndex(), m_nPort);
            return ZR_OK;
        }
        ServiceCaptureLog("(card:%u port:%u) port have Captured, add client pid \n", CardIndex(), m_nPort);
    } else {
        ZRAPI_CAPTURE_PARAM param = {};
        param.video_sample_bits = bits;
        param.video_cb = &CZRCardServerPortCapture::VideoDataCB;
        param.video_ctx = this;
        param.audio_cb = &CZRCardServerPortCapture::AudioDataCB;
        param.audio_ctx = this;
        param.capture_flag = request.param.capture.capture_flag;
        ZRAPI_HANDLE handle = nullptr;
        int r = ZRApi_BeginCapture(&handle, &param, ZRAPI_CAPTURE_PARAM_SIZE, CardHandle(), int32_t(m_nPort));
        if (r != ZR_OK) return r;
        m_hCapture = handle;
        m_nVideoSampleBits = bits;
        ServiceCaptureLog("(card:%u port:%u) port clear all old, begin new Capture \n", CardIndex(), m_nPort);
    }

    CAPTURE_CLIENT* client = new (std::nothrow) CAPTURE_CLIENT;
    if (client == nullptr) return ZR_ERR_MEMORY;
    client->pid = pid;
    client->hVideoEvent = MakeClientEvent(m_pCard, m_nPort, SHARED_VIDEO_EVENT, pid);
    client->hAudioEvent = MakeClientEvent(m_pCard, m_nPort, SHARED_AUDIO_EVENT, pid);
    ATLock_t clients(&m_clientLock);
    m_captureClients.push_back(client);
    return ZR_OK;
}

int CZRCardServerPortCapture::StopCapture(uint32_t pid) {
    ATLock_t capture(&m_captureLock);
    if (m_hCapture == nullptr) return ZR_OK;
    CAPTURE_CLIENT* leaving = nullptr;
    size_t left;
    {
        ATLock_t clients(&m_clientLock);
        for (auto it = m_captureClients.begin(); it != m_captureClients.end(); ++it) {
            if ((*it)->pid == pid) {
                leaving = *it;
                m_captureClients.erase(it);
                break;
            }
        }
        left = m_captureClients.size();
    }
    if (leaving) FreeClient(leaving);
    if (left == 0) StopCardCapture();
    if (m_hCapture)
        ServiceCaptureLog("(card:%u port:%u) still capturing, client count=%u \n", CardIndex(), m_nPort,
                          unsigned(left));
    else
        ServiceCaptureLog("(card:%u port:%u) capture closed \n", CardIndex(), m_nPort);
    return ZR_OK;
}

void CZRCardServerPortCapture::DropEndedClients() {
    // A port busy starting or stopping its capture is left to the next sweep: the caller holds
    // the card list, which every request needs.
    if (!m_captureLock.TryLock()) return;
    DropEndedCaptureClients();
    m_captureLock.Unlock();
}

void CZRCardServerPortCapture::DropEndedCaptureClients() {
    if (m_hCapture == nullptr) return;
    bool left;
    {
        ATLock_t clients(&m_clientLock);
        if (!RemoveDeadCaptureClient()) return;
        left = !m_captureClients.empty();
    }
    if (!left) StopCardCapture();
    ServiceCaptureLog("(card:%u port:%u) ended capture clients dropped, %s \n", CardIndex(), m_nPort,
                      left ? "still capturing" : "capture closed");
}

void ZRAPI_CALL CZRCardServerPortCapture::SignalChangedCB(uint64_t, void* context) {
    if (context) static_cast<CZRCardServerPortCapture*>(context)->Port_SignalChangedCB();
}

void CZRCardServerPortCapture::Port_SignalChangedCB() {
    ServiceCaptureLog("(card:%u port:%u) <<<< Port_SignalChangedCB coming \n", CardIndex(), m_nPort);
    ATLock_t capture(&m_captureLock);
    StopCardCapture();
    {
        ATLock_t clients(&m_clientLock);
        DropAllCaptureClients();
    }
    {
        ATLock_t signal(&m_signalLock);
        for (SIGNAL_CLIENT* c : m_signalClients) {
            if (c->hEvent) SetEvent(c->hEvent);
        }
    }
    ServiceCaptureLog("(card:%u port:%u) Port_SignalChangedCB process done >>>> \n", CardIndex(), m_nPort);
}

void ZRAPI_CALL CZRCardServerPortCapture::VideoDataCB(ZRAPI_CAPTURE_DATA*, void* context) {
    if (context == nullptr) return;
    auto* self = static_cast<CZRCardServerPortCapture*>(context);
    ATLock_t clients(&self->m_clientLock);
    for (CAPTURE_CLIENT* c : self->m_captureClients) {
        if (c->hVideoEvent) SetEvent(c->hVideoEvent);
    }
}

void ZRAPI_CALL CZRCardServerPortCapture::AudioDataCB(ZRAPI_CAPTURE_DATA*, void* context) {
    if (context == nullptr) return;
    auto* self = static_cast<CZRCardServerPortCapture*>(context);
    ATLock_t clients(&self->m_clientLock);
    for (CAPTURE_CLIENT* c : self->m_captureClients) {
        if (c->hAudioEvent) SetEvent(c->hAudioEvent);
    }
}
