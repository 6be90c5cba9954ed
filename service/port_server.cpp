/*
 * Gives a port its shared block and its command queue, and routes each request to the code that
 * serves it. PostCommand queues a request, ExecuteCB receives it from the queue, and Execute
 * either serves it here or passes it to the capture or send interface; the result goes back to the
 * queue. Media information and control parameters travel through the shared block, not through the
 * request. Open must come before any of this, and a closing port calls CloseQueue before
 * ReleaseBlock, since running requests use the block.
 */
#include "service/port_server.h"

#include <cstring>
#include <new>

#include "cardapi/zrapi.h"
#include "service/service_log.h"
#include "service/service_reply.h"
#include "service/sharemem/client_data.h"
#include "service/wire/object_names.h"

namespace {
const int kPortPoolItems = 30;

// The requests that one kind of port serves and the other does not.
bool IsKindRequest(uint32_t cmd) { return cmd >= NET_COMMAND_SIGNAL_NOTIFY_ON && cmd <= NET_COMMAND_SET_DATA; }
}  // namespace

// port must be a valid index into the record's ports. m_pPortInfo points into that record, so the
// card has to outlive the port. The kind's object may still be under construction here (the send
// port passes itself), so its pointer is stored and not called.
CZRCardServerPort::CZRCardServerPort(const IPortCard* card, uint32_t port, ICaptureRequests* capture,
                                     ISendRequests* send)
    : m_pCard(card),
      m_nPort(port),
      m_pPortInfo(&card->CardInfo()->ports[port]),
      m_pCapture(capture),
      m_pSend(send),
      m_pPortShareMem(nullptr),
      m_pPortBlock(nullptr) {}

// Does nothing after a Close, because ReleaseBlock leaves null pointers behind.
CZRCardServerPort::~CZRCardServerPort() { ReleaseBlock(); }

ZRAPI_HANDLE CZRCardServerPort::CardHandle() const { return m_pCard->Handle(); }
uint32_t CZRCardServerPort::CardIndex() const { return m_pCard->CardIndex(); }

void CZRCardServerPort::Open() {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    CShareMem* block = new (std::nothrow) CShareMem;
    if (block == nullptr ||
        !BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_PORT_BLOCK, m_pCard->CardInfo()->serial,
                               uint16_t(m_nPort), 0) ||
        !block->Open(name, PORT_SHARE_INFO_MAPPING_SIZE, false)) {
        delete block;
        ServiceLog("(card:%u port:%u) ServerPort ShareMem failed \n", CardIndex(), m_nPort);
        return;
    }
    // The block and its parameters are in place before the queue opens, because the port thread
    // may run a request at once.
    m_pPortShareMem = block;
    m_pPortBlock = static_cast<PORT_SHARE_INFO*>(block->m_pView);
    // Starts at zero, so the block gets zeros if the call fills nothing in. The byte copies below
    // need no alignment of the block's fields.
    uint32_t params[2] = {};
    ZRApi_GetPortParam(m_pCard->CardInfo(), int32_t(m_nPort), &params[0], &params[1]);
    std::memcpy(&m_pPortBlock->port_param0, &params[0], sizeof params[0]);
    std::memcpy(&m_pPortBlock->port_param1, &params[1], sizeof params[1]);
    if (!m_queue.Open(kPortPoolItems, &CZRCardServerPort::ExecuteCB, this)) {
        ServiceLog("(card:%u port:%u) ServerPort command thread failed \n", CardIndex(), m_nPort);
        // Without its queue the port gives up the block too, so a port has both or neither.
        ReleaseBlock();
    }
}

void CZRCardServerPort::CloseQueue(int result) { m_queue.Close(result); }

void CZRCardServerPort::ReleaseBlock() {
    delete m_pPortShareMem;
    m_pPortShareMem = nullptr;
    // A null block is what the control and media requests test before they answer
    // ZR_ERR_PORT_CLOSED.
    m_pPortBlock = nullptr;
}

void CZRCardServerPort::PostCommand(const COMMAND_REQUEST& request, const sockaddr_in& from) {
    switch (m_queue.Post(request, from)) {
    // Only logged here, unlike a closed queue, where the request is answered at once.
    case QUEUE_FULL:
        ServiceLog("(card:%u port:%u) cmd pool full!!!!!!!!! \n", CardIndex(), m_nPort);
        break;
    case QUEUE_CLOSED:
        ServiceReply(request.header, ZR_ERR_PORT_CLOSED, from);
        break;
    default:
        break;
    }
}

void CZRCardServerPort::ReleaseProcess(uint32_t pid) {
    // Only the pid matters: PostOwn marks the request as the port's own, and ExecuteCB then never
    // looks at its command.
    COMMAND_REQUEST request = {};
    request.header.pid = pid;
    if (m_queue.PostOwn(request) == QUEUE_FULL)
        ServiceLog("(card:%u port:%u) no memory to end the streams of process %u \n", CardIndex(), m_nPort, pid);
}

int CZRCardServerPort::ExecuteCB(void* owner, const COMMAND_REQUEST& request, bool own) {
    auto* self = static_cast<CZRCardServerPort*>(owner);
    if (!own) return self->Execute(request);
    self->EndProcess(request.header.pid);
    return ZR_OK;
}

void CZRCardServerPort::EndProcess(uint32_t pid) {
    // The results are ignored, since the process may run nothing on this port.
    if (m_pCapture != nullptr) {
        m_pCapture->StopCapture(pid);
        m_pCapture->SetSignalNotify(pid, 0);
    }
    if (m_pSend != nullptr) m_pSend->StopSend(pid);  // refused unless pid owns the send
}

int CZRCardServerPort::Execute(const COMMAND_REQUEST& request) {
    const uint32_t cmd = request.header.cmd;
    const uint32_t pid = request.header.pid;
    switch (cmd) {
    case NET_COMMAND_SET_CONTROL: return SetControl();
    case NET_COMMAND_GET_CONTROL: return GetControl();
    case NET_COMMAND_GET_MEDIA_INFO: return GetMediaInfo();
    default: break;
    }
    // Only one of the two interfaces is set, so a request of the other kind falls through to the
    // end.
    if (m_pCapture != nullptr) {
        switch (cmd) {
        case NET_COMMAND_SIGNAL_NOTIFY_ON: return m_pCapture->SetSignalNotify(pid, 1);
        case NET_COMMAND_SIGNAL_NOTIFY_OFF: return m_pCapture->SetSignalNotify(pid, 0);
        case NET_COMMAND_BEGIN_CAPTURE: return m_pCapture->BeginCapture(pid, request);
        case NET_COMMAND_STOP_CAPTURE: return m_pCapture->StopCapture(pid);
        default: break;
        }
    }
    if (m_pSend != nullptr) {
        switch (cmd) {
        case NET_COMMAND_BEGIN_SEND: return m_pSend->BeginSend(pid, request);
        case NET_COMMAND_STOP_SEND: return m_pSend->StopSend(pid);
        case NET_COMMAND_SET_DATA: return m_pSend->SetData(pid);
        default: break;
        }
    }
    // The commands of both kinds form one range of ids. A begin send on a capture port matches no
    // case above but lies in the range, so it gets ZR_ERR_NOT_SUPPORTED; an id outside the range
    // is unknown.
    return IsKindRequest(cmd) ? ZR_ERR_NOT_SUPPORTED : ZR_ERR_UNKNOWN_COMMAND;
}

int CZRCardServerPort::GetMediaInfo() {
    if (m_pPortBlock == nullptr) return ZR_ERR_PORT_CLOSED;
    // The block's media information is not aligned: the card API fills aligned copies.
    ZRAPI_VIDEO_INFO video = {};
    ZRAPI_AUDIO_INFO audio = {};
    int r = ZRApi_GetMediaInfo_2(&video, &audio, CardHandle(), int32_t(m_nPort));
    // Copied whatever the result: if the call fails without filling anything, the block holds
    // zeros and not the information of an earlier request.
    std::memcpy(&m_pPortBlock->media_info, &video, sizeof video);
    std::memcpy(&m_pPortBlock->media_extra, &audio, sizeof audio);
    return r;
}

int CZRCardServerPort::GetControl() {
    if (m_pPortBlock == nullptr) return ZR_ERR_PORT_CLOSED;
    // The control's id, data and size are taken from the block at the time the request runs, not
    // when it was queued.
    PORT_CONTROL_REQUEST control = ReadPortControl(m_pPortBlock);
    return ZRApi_GetControl(control.data, control.data_size, control.control_id, CardHandle(), int32_t(m_nPort));
}

int CZRCardServerPort::SetControl() {
    if (m_pPortBlock == nullptr) return ZR_ERR_PORT_CLOSED;
    PORT_CONTROL_REQUEST control = ReadPortControl(m_pPortBlock);
    return ZRApi_SetControl(control.data, control.data_size, control.control_id, CardHandle(), int32_t(m_nPort));
}
