/*
 * Carries out the exported calls by pairing local objects with requests to the service. Handle
 * tables hold the cards, captures and sends, and a fixed array holds the signal watches. A call
 * finds its card, holds the channel of that card and port, sends its command, and undoes it if the
 * local half fails. Threads are stopped before the service is told to release what they use. Start
 * must have succeeded before the other operations run, since they use the link and notices without
 * checking them.
 */
#include "outside/crossapi/crossapi_library.h"

#include <cstring>
#include <new>

#include "outside/crossapi/crossapi_log.h"
#include "outside/crossapi/mapped_view.h"
#include "outside/crossapi/service_locator.h"
#include "service/messenger/socket_env.h"
#include "service/wire/object_names.h"

namespace {

enum : uint32_t { KIND_CARD = 1, KIND_CAPTURE = 2, KIND_SEND = 3 };

// Stands in the port's place for requests about a whole card; real ports count from 0, so it never
// equals one.
const int32_t kCardChannel = -1;

bool SameSerial(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

template <class T>
bool OnPort(const T& object, const GUID& serial, int32_t port) {
    return SameSerial(object.Serial(), serial) && object.Port() == port;
}

}  // namespace

// The allocation of the notices may fail here; Start checks for it, as a constructor has no result
// to return.
CCrossLibrary::CCrossLibrary()
    : m_pLink(nullptr),
      m_bClosing(0),
      m_cards(KIND_CARD),
      m_captures(KIND_CAPTURE),
      m_sends(KIND_SEND),
      m_pWatches(),
      m_pNotices(new (std::nothrow) CDeviceNotices) {}

CCrossLibrary::~CCrossLibrary() {
    if (m_pLink) m_pLink->Release();
    if (m_pNotices) m_pNotices->Release();
}

int CCrossLibrary::Start() {
    CrossLog(CROSS_LOG_STEP, "<<<< SystemInit pid=%lu \n", GetCurrentProcessId());
    if (!InitSocketEnv()) return ZR_ERR_SOCKET;
    uint16_t port = 0;
    uint32_t pid = 0;
    // Finds the port to connect to and the process id that the link is opened with.
    if (!LocateService(kReadyMs, &port, &pid)) {
        CrossLog(CROSS_LOG_ERROR, "no running service found \n");
        return ZR_ERR_NO_SERVICE;
    }
    m_pLink = new (std::nothrow) CServiceLink;
    if (!m_pLink || !m_pNotices) return ZR_ERR_MEMORY;
    int r = m_pLink->Open(port, pid, m_pNotices);
    if (r == ZR_OK) {
        // Any request answers; this one (media information of no card) changes nothing.
        GUID none = {};
        CChannelHold_t hold(m_pLink, none, kCardChannel);
        int probe = hold.Call(NET_COMMAND_GET_MEDIA_INFO);
        // Only silence or a broken connection counts as failure. An error code sent back for the
        // empty serial still proves that the service is answering.
        if (probe == ZR_ERR_TIME_OUT || probe == ZR_ERR_SOCKET) r = ZR_ERR_NO_SERVICE;
    }
    if (r != ZR_OK) {
        CrossLog(CROSS_LOG_ERROR, "the service on port %u does not answer (%d) \n", unsigned(port), r);
        // The probe's channel hold has ended with its block, so no channel is held when the link
        // closes. The link object itself is released by the destructor.
        m_pLink->Close();
        return r;
    }
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    GUID none = {};
    // A missing device table does not fail the start; GetDeviceInfo then reports ZR_ERR_NO_SERVICE
    // while the other calls still work.
    if (BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_DEVICE_TABLE, none, 0, 0))
        m_deviceTable.OpenForReaders(name, 0);
    CrossLog(CROSS_LOG_STEP, "SystemInit: service port %u >>>> \n", unsigned(port));
    return ZR_OK;
}

void CCrossLibrary::Shutdown() {
    CrossLog(CROSS_LOG_STEP, "<<<< SystemUninit pid=%lu \n", GetCurrentProcessId());
    // A process that is exiting has lost its other threads, and with them its socket and
    // perhaps a lock that one of them held: nothing is asked and nothing is waited for.
    if (m_pLink->Vanished()) {
        CrossLog(CROSS_LOG_STEP, "SystemUninit: the process is exiting >>>> \n");
        return;
    }
    // Raised before the tables close, so that Refused names the shutdown as the cause, and before
    // the watches are swept. SetSignalChangeCallBack reads it under m_signalLock: a new watch is
    // either stored in time for the sweep or turned away.
    InterlockedExchange(&m_bClosing, 1);
    m_cards.Close();
    m_captures.Close();
    m_sends.Close();
    m_pNotices->Set(nullptr, nullptr);
    bool answering = true;
    m_pLink->LimitReplyWait(kReleaseReplyMs);
    auto stop = [](bool stopped, const char* what) {
        if (!stopped) CrossLog(CROSS_LOG_ERROR, "SystemUninit: a %s thread did not stop in time \n", what);
    };
    // After the first timeout no more requests are sent, so a service that hangs costs one reply
    // wait instead of one per object. The local threads and references are still cleaned up.
    auto giveBack = [&](const GUID& serial, int32_t port, uint32_t cmd) {
        if (!answering) return;
        CChannelHold_t hold(m_pLink, serial, port);
        if (hold.Call(cmd) == ZR_ERR_TIME_OUT) answering = false;
    };
    while (CCaptureStream* capture = m_captures.TakeAny()) {
        // The thread stops first, so it no longer reads the port's rings when the service is told
        // to end the capture.
        stop(capture->Stop(CServiceLink::kStopMs), "capture");
        giveBack(capture->Serial(), capture->Port(), NET_COMMAND_STOP_CAPTURE);
        capture->Release();
    }
    while (CSendStream* send = m_sends.TakeAny()) {
        stop(send->Stop(CServiceLink::kStopMs), "send");
        giveBack(send->Serial(), send->Port(), NET_COMMAND_STOP_SEND);
        send->Release();
    }
    {
        ATLock_t hold(&m_signalLock);
        for (CSignalWatch*& watch : m_pWatches) {
            if (!watch) continue;
            stop(watch->Stop(CServiceLink::kStopMs), "signal");
            giveBack(watch->Serial(), watch->Port(), NET_COMMAND_SIGNAL_NOTIFY_OFF);
            watch->Release();
            watch = nullptr;
        }
    }
    // Cards go last, after the streams and watches on their ports.
    while (CCardSession* card = m_cards.TakeAny()) {
        // With two handles on one card, taking the first leaves SerialOpen true and sends nothing;
        // taking the second sends the close.
        if (!SerialOpen(card->Serial())) giveBack(card->Serial(), kCardChannel, NET_COMMAND_CLOSE_CARD);
        card->Release();
    }
    m_pLink->Close();
    CrossLog(CROSS_LOG_STEP, "SystemUninit done >>>> \n");
}

// Explains why a table gave no handle: the library is shutting down, or else there was no room.
int CCrossLibrary::Refused() const { return m_bClosing ? int(ZR_ERR_NOT_INITIALISED) : int(ZR_ERR_MEMORY); }

// Looks at this process's handles only. OpenCard and CloseCard ask while they hold the card's
// channel, so an open or close of the same card cannot slip in before they act on the answer.
bool CCrossLibrary::SerialOpen(const GUID& serial) {
    return m_cards.Any([&](const CCardSession& c) { return SameSerial(c.Serial(), serial); });
}

// The caller owns the reference on the returned session. A bad handle and a bad port both give
// null, which callers report as ZR_ERR_PARAM.
CCardSession* CCrossLibrary::FindPort(ZRAPI_HANDLE card, int32_t port) {
    CCardSession* session = m_cards.Find(card);
    if (session && !session->HasPort(port)) {
        session->Release();
        return nullptr;
    }
    return session;
}

int CCrossLibrary::GetDeviceInfo(ZRAPI_DEVICE_INFO* info, uint32_t size) {
    if (!info) return ZR_ERR_PARAM;
    if (size != ZRAPI_DEVICE_INFO_SIZE) return ZR_ERR_PARAM_SIZE;
    // Checked on each call, because Start may have gone on without the table.
    if (!ViewHolds(m_deviceTable.m_pView, ZRAPI_DEVICE_INFO_SIZE)) return ZR_ERR_NO_SERVICE;
    std::memcpy(info, m_deviceTable.m_pView, ZRAPI_DEVICE_INFO_SIZE);
    return ZR_OK;
}

int CCrossLibrary::OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info) {
    if (!card || !info) return ZR_ERR_PARAM;
    *card = nullptr;
    // Opening and closing one card run one at a time, so that its last close and a new open
    // reach the service in the order in which this process made them.
    CChannelHold_t hold(m_pLink, info->serial, kCardChannel);
    int r = hold.Call(NET_COMMAND_OPEN_CARD);
    if (r != ZR_OK) return r;
    // The session copies the caller's record, and this local reference is separate from the one
    // that belongs to the table.
    TRef_t<CCardSession> session(new (std::nothrow) CCardSession(*info));
    *card = session ? m_cards.Add(session.Get()) : nullptr;
    if (*card) return ZR_OK;
    // Undoes the open only if this process has no other handle on the card; otherwise the close
    // would cut off that handle too. The channel is still held from the open.
    if (!SerialOpen(info->serial)) hold.Call(NET_COMMAND_CLOSE_CARD);
    return session ? Refused() : ZR_ERR_MEMORY;
}

int CCrossLibrary::CloseCard(ZRAPI_HANDLE card) {
    // Taken out first, so the SerialOpen test below sees only the other handles.
    TRef_t<CCardSession> session(m_cards.Take(card));
    if (!session) return ZR_ERR_PARAM;
    // The service counts this process once: only its last handle of the card closes it there.
    CChannelHold_t hold(m_pLink, session->Serial(), kCardChannel);
    if (SerialOpen(session->Serial())) return ZR_OK;
    // Ends the local threads without a stop request for each port; the close that follows is the
    // only command sent.
    StopOnCard(session->Serial());
    return hold.Call(NET_COMMAND_CLOSE_CARD);
}

void CCrossLibrary::StopOnCard(const GUID& serial) {
    auto onCard = [&](const auto& object) { return SameSerial(object.Serial(), serial); };
    auto stop = [](auto* object) {
        object->Stop(CServiceLink::kStopMs);
        object->Release();
    };
    while (CCaptureStream* capture = m_captures.TakeIf(onCard)) stop(capture);
    while (CSendStream* send = m_sends.TakeIf(onCard)) stop(send);
    // The watches are moved out under the lock and stopped after it is released. A callback in
    // progress may be switching callbacks itself and would otherwise wait for that lock while this
    // thread waits for the callback.
    CSignalWatch* watches[MAX_WATCHES];
    int count = 0;
    {
        ATLock_t reg(&m_signalLock);
        for (CSignalWatch*& watch : m_pWatches) {
            if (!watch || !onCard(*watch)) continue;
            // The list's reference moves along with the pointer; stop releases it.
            watches[count++] = watch;
            watch = nullptr;
        }
    }
    for (int i = 0; i < count; ++i) stop(watches[i]);
}

int CCrossLibrary::SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx) {
    m_pNotices->Set(cb, ctx);
    return ZR_OK;
}

// The caller must hold m_signalLock, and the index is good only for as long as it does.
int CCrossLibrary::FindWatch(const GUID& serial, int32_t port) const {
    for (int i = 0; i < MAX_WATCHES; ++i) {
        if (m_pWatches[i] && OnPort(*m_pWatches[i], serial, port)) return i;
    }
    return -1;
}

int CCrossLibrary::SetSignalChangeCallBack(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable, ZRAPI_HANDLE card,
                                           int32_t port) {
    TRef_t<CCardSession> session(FindPort(card, port));
    if (!session) return ZR_ERR_PARAM;
    const GUID& serial = session->Serial();
    if (!enable) return SwitchOff(cb, ctx, serial, port);
    ATLock_t reg(&m_signalLock);
    int found = FindWatch(serial, port);
    // A port that is already watched just gains a callback; the service is not asked a second
    // time.
    if (found >= 0) return m_pWatches[found]->Add(cb, ctx) ? ZR_OK : ZR_ERR_MEMORY;
    if (m_bClosing) return ZR_ERR_NOT_INITIALISED;
    int slot = 0;
    // Finds the first free slot: with 0 and 1 taken it ends at 2. This comes before the request,
    // so a full list fails without anything to undo at the service.
    for (; slot < MAX_WATCHES && m_pWatches[slot]; ++slot) {
    }
    if (slot == MAX_WATCHES) return ZR_ERR_MEMORY;
    // The port's channel is taken after m_signalLock, here as in SwitchOff and Shutdown. Taking
    // them in the opposite order elsewhere could deadlock.
    CChannelHold_t hold(m_pLink, serial, port);
    int r = hold.Call(NET_COMMAND_SIGNAL_NOTIFY_ON);
    if (r != ZR_OK) return r;
    CSignalWatch* watch = new (std::nothrow) CSignalWatch(serial, port);
    // Whichever step failed, the watch is stopped and released before the notification is switched
    // off again on the same channel.
    if (!watch || !watch->Add(cb, ctx) || !watch->Start()) {
        if (watch) {
            watch->Stop(CServiceLink::kStopMs);
            watch->Release();
        }
        hold.Call(NET_COMMAND_SIGNAL_NOTIFY_OFF);
        return ZR_ERR_MEMORY;
    }
    // The creating reference now belongs to the list.
    m_pWatches[slot] = watch;
    return ZR_OK;
}

int CCrossLibrary::SwitchOff(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, const GUID& serial, int32_t port) {
    CSignalWatch* found = nullptr;
    {
        ATLock_t reg(&m_signalLock);
        int i = FindWatch(serial, port);
        // Switching off a port that has no watch counts as success.
        if (i < 0) return ZR_OK;
        found = m_pWatches[i];
        // Keeps the watch alive once the lock is dropped, even if another thread takes it out of
        // the list.
        found->AddRef();
    }
    TRef_t<CSignalWatch> watch(found);
    // Once Remove has returned, that callback runs no more. It waits for a callback in
    // progress, which may itself switch callbacks of the port: the watches' lock is not held
    // meanwhile (nor the port's channel, on which the callback may make requests).
    if (!watch->Remove(cb, ctx)) return ZR_OK;
    ATLock_t reg(&m_signalLock);
    int i = FindWatch(serial, port);
    // Another switch may have taken the watch out, or added a callback, meanwhile.
    if (i < 0 || m_pWatches[i] != watch.Get() || !watch->Empty()) return ZR_OK;
    m_pWatches[i] = nullptr;
    watch->Release();  // the list's reference
    // Does not wait: no callbacks are left to finish, and m_signalLock is held here. The local
    // reference keeps the object valid after the list's has gone.
    watch->Stop(0);
    CChannelHold_t hold(m_pLink, serial, port);
    return hold.Call(NET_COMMAND_SIGNAL_NOTIFY_OFF);
}

int CCrossLibrary::GetMediaInfo(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card, int32_t port) {
    if (!video) return ZR_ERR_PARAM;
    TRef_t<CCardSession> session(FindPort(card, port));
    if (!session) return ZR_ERR_PARAM;
    // First the channel, then the block's mutex; GetControl uses the same order. They are released
    // in reverse, so the answer is copied out before another process can overwrite the block.
    CChannelHold_t hold(m_pLink, session->Serial(), port);
    CPortExchange_t exchange(session.Get(), port, kExchangeMs);
    // Without its block the port is asked all the same: the service's answer says more.
    if (exchange.Result() != ZR_OK && exchange.Result() != ZR_ERR_PORT_CLOSED) return exchange.Result();
    int r = hold.Call(NET_COMMAND_GET_MEDIA_INFO);
    if (r != ZR_OK) return r;
    PORT_SHARE_INFO* block = exchange.Block();
    // The request succeeded, but without the block there is nowhere to read the answer from.
    if (!block) return ZR_ERR_PORT_CLOSED;
    // The service has written both before its reply.
    std::memcpy(video, &block->media_info, sizeof *video);
    if (audio) std::memcpy(audio, &block->media_extra, sizeof *audio);
    return ZR_OK;
}

int CCrossLibrary::GetControl(void* data, uint32_t size, uint32_t control_id, ZRAPI_HANDLE card, int32_t port) {
    if (!data) return ZR_ERR_PARAM;
    // Accepts 1 to PORT_CONTROL_DATA_MAX bytes, as the same size later bounds the copy out of the
    // block.
    if (size == 0 || size > PORT_CONTROL_DATA_MAX) return ZR_ERR_PARAM_SIZE;
    TRef_t<CCardSession> session(FindPort(card, port));
    if (!session) return ZR_ERR_PARAM;
    CChannelHold_t hold(m_pLink, session->Serial(), port);
    CPortExchange_t exchange(session.Get(), port, kExchangeMs);
    PORT_SHARE_INFO* block = exchange.Block();
    // Unlike GetMediaInfo, a missing block ends the call here, because the request's own
    // parameters travel in it.
    if (!block) return exchange.Result();
    block->control.control_id = control_id;
    block->control.data_size = size;
    int r = hold.Call(NET_COMMAND_GET_CONTROL);
    // On failure the caller's buffer is left unchanged.
    if (r == ZR_OK) std::memcpy(data, block->control.data, size);
    return r;
}

int CCrossLibrary::BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size,
                                ZRAPI_HANDLE card, int32_t port) {
    if (!capture || !param) return ZR_ERR_PARAM;
    *capture = nullptr;
    if (size != ZRCROSSAPI_CAPTURE_PARAM_SIZE) return ZR_ERR_PARAM_SIZE;
    // Zeroed first, so any fields beyond the caller's shorter record read as zero or null.
    ZRAPI_CAPTURE_PARAM copy = {};
    std::memcpy(&copy, param, ZRCROSSAPI_CAPTURE_PARAM_SIZE);  // the caller's record ends there
    TRef_t<CCardSession> session(FindPort(card, port));
    if (!session) return ZR_ERR_PARAM;
    const GUID& serial = session->Serial();
    // Held from the check below until Adopt has stored the capture. Two simultaneous calls for one
    // port therefore cannot both find it free.
    CChannelHold_t hold(m_pLink, serial, port);
    // The service wakes a process once per frame and port: one capture of a port per process.
    if (m_captures.Any([&](const CCaptureStream& c) { return OnPort(c, serial, port); })) return ZR_ERR_PORT_CAPTURING;
    BEGIN_CAPTURE_PARAM request = {copy.video_sample_bits, 0, 0};
    int r = hold.Call(request);
    if (r != ZR_OK) return r;
    return Adopt(m_captures, new (std::nothrow) CCaptureStream(serial, port, copy), &hold, NET_COMMAND_STOP_CAPTURE,
                 capture);
}

int CCrossLibrary::StopCapture(ZRAPI_HANDLE capture) { return Drop(m_captures, capture, NET_COMMAND_STOP_CAPTURE); }

// Takes over a new stream that the service has already agreed to. It is started before it gets a
// handle, so a handle never leads to a stream that failed to start. On failure the thread stops
// first, then undo is sent on the channel that the caller still holds. A failed allocation arrives
// as a null made and gives ZR_ERR_MEMORY.
template <class T>
int CCrossLibrary::Adopt(THandleTable_t<T>& table, T* made, CChannelHold_t* hold, uint32_t undo, ZRAPI_HANDLE* out) {
    TRef_t<T> stream(made);
    bool started = stream && stream->Start();
    *out = started ? table.Add(stream.Get()) : nullptr;
    if (*out) return ZR_OK;
    if (stream) stream->Stop(CServiceLink::kStopMs);
    hold->Call(undo);
    return started ? Refused() : int(ZR_ERR_MEMORY);
}

// Taking the handle out first means that a second stop with the same handle gets ZR_ERR_PARAM.
template <class T>
int CCrossLibrary::Drop(THandleTable_t<T>& table, ZRAPI_HANDLE handle, uint32_t stop) {
    TRef_t<T> stream(table.Take(handle));
    if (!stream) return ZR_ERR_PARAM;
    // Waits without limit, and before the channel is taken: the callback it waits for may be
    // making a request on that same channel.
    stream->Stop(INFINITE);
    CChannelHold_t hold(m_pLink, stream->Serial(), stream->Port());
    return hold.Call(stop);
}

int CCrossLibrary::BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                             int32_t port) {
    if (!send || !param) return ZR_ERR_PARAM;
    *send = nullptr;
    if (size != ZRCROSSAPI_SEND_PARAM_SIZE) return ZR_ERR_PARAM_SIZE;
    // Zeroed for the same reason as in BeginCapture.
    ZRAPI_SEND_PARAM copy = {};
    std::memcpy(&copy, param, ZRCROSSAPI_SEND_PARAM_SIZE);  // the caller's record ends there
    TRef_t<CCardSession> session(FindPort(card, port));
    if (!session) return ZR_ERR_PARAM;
    const GUID& serial = session->Serial();
    CChannelHold_t hold(m_pLink, serial, port);
    BEGIN_SEND_PARAM request = {copy.video_standard, copy.video_sample_bits, 1};  // frames through the block
    // No local check for an existing send is made; the service's answer decides whether the port
    // can be used.
    int r = hold.Call(request);
    if (r != ZR_OK) return r;
    return Adopt(m_sends, new (std::nothrow) CSendStream(serial, port, copy.need_data_cb, copy.ctx), &hold,
                 NET_COMMAND_STOP_SEND, send);
}

int CCrossLibrary::StopSend(ZRAPI_HANDLE send) { return Drop(m_sends, send, NET_COMMAND_STOP_SEND); }

int CCrossLibrary::SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send) {
    if (!data) return ZR_ERR_PARAM;
    if (size != ZRAPI_SEND_DATA_SIZE) return ZR_ERR_PARAM_SIZE;
    // Find adds a reference, so a StopSend on another thread cannot free the stream during the
    // write.
    TRef_t<CSendStream> stream(m_sends.Find(send));
    if (!stream) return ZR_ERR_PARAM;
    // The block is the service's to read from the request until its reply.
    CChannelHold_t hold(m_pLink, stream->Serial(), stream->Port());
    // The data must be in place before the command that makes the service read it; if the write
    // fails, no command is sent.
    int r = stream->Write(*data);
    return r != ZR_OK ? r : hold.Call(NET_COMMAND_SET_DATA);
}
