/*
 * Sends frames on one port for one owner process at a time. The first begin send that asks for the
 * write-data block makes it, and it stays until the port closes, so later sends reuse it.
 * BeginSend fills m_sendData with the block's addresses and the frame format; SetData then
 * refreshes the lengths and hands the record to the card. m_hSend and m_nOwnerPid change together
 * under m_sendLock, and a null handle means that no send runs.
 */
#include "service/port_send.h"

#include <cstring>
#include <new>

#include "cardapi/zrapi.h"
#include "service/process_alive.h"
#include "service/service_log.h"
#include "service/sharemem/client_data.h"
#include "service/videostandard.h"
#include "service/wire/object_names.h"

CZRCardServerPortSend::CZRCardServerPortSend(const IPortCard* card, uint32_t port)
    : CZRCardServerPort(card, port, nullptr, this),
      m_hSend(nullptr),
      m_nOwnerPid(0),
      m_pWriteShareMem(nullptr),
      m_pWriteHeader(nullptr),
      m_writeLayout(),
      m_nFrameSize(0),
      m_sendData() {}

CZRCardServerPortSend::~CZRCardServerPortSend() { ReleaseWriteDataBlock(); }

void CZRCardServerPortSend::Close(int result) {
    // The queue goes first, so that no request is still using the handle, m_sendData or the block.
    // m_sendData holds addresses inside the write-data block and is cleared before that block is
    // freed.
    CloseQueue(result);
    StopCardSend();
    m_sendData = ZRAPI_SEND_DATA();
    ReleaseWriteDataBlock();
    ReleaseBlock();
}

void CZRCardServerPortSend::StopCardSend() {
    ATLock_t send(&m_sendLock);
    // Makes a stop without a running send a no-op, so Close and StopSend need no check of their
    // own.
    if (m_hSend == nullptr) return;
    ZRApi_StopSend(m_hSend);
    m_hSend = nullptr;
    m_nOwnerPid = 0;
}

bool CZRCardServerPortSend::MakeWriteDataBlock() {
    // Sized from the card type and the port's flags, not from the request, so one block serves
    // sends of different standards.
    WRITE_DATA_LAYOUT layout = GetWriteDataLayout(m_pCard->CardInfo()->card_type, m_pPortInfo->flags);
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    CShareMem* block = new (std::nothrow) CShareMem;
    if (block == nullptr ||
        !BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_WRITE_DATA, m_pCard->CardInfo()->serial,
                               uint16_t(m_nPort), 0) ||
        !block->Open(name, layout.block_size, false)) {
        delete block;
        ServiceSendLog("(card:%u port:%u) ServerPortSend write-data block failed \n", CardIndex(), m_nPort);
        return false;
    }
    // The members are set only after every step has worked: a non-null m_pWriteHeader therefore
    // also means that m_writeLayout is valid.
    m_pWriteShareMem = block;
    m_pWriteHeader = static_cast<WRITE_DATA_HEADER*>(block->m_pView);
    m_writeLayout = layout;
    InitWriteDataHeader(m_pWriteHeader, layout);
    return true;
}

void CZRCardServerPortSend::ReleaseWriteDataBlock() {
    delete m_pWriteShareMem;
    m_pWriteShareMem = nullptr;
    m_pWriteHeader = nullptr;
}

int CZRCardServerPortSend::BeginSend(uint32_t pid, const COMMAND_REQUEST& request) {
    const BEGIN_SEND_PARAM& p = request.param.send;
    ATLock_t send(&m_sendLock);
    // A running send blocks every new one, also one from the same process. Only an owner known to
    // have ended is replaced; one whose state cannot be told keeps the port.
    if (m_hSend != nullptr) {
        if (!IsProcessGone(m_nOwnerPid)) return ZR_ERR_PORT_SENDING;
        ServiceSendLog("(card:%u port:%u) ServerPortSend check process [%u] dead, stop send \n", CardIndex(),
                       m_nPort, m_nOwnerPid);
        StopCardSend();
    }
    // A send that asked for the block and cannot have it could never be given a frame.
    if (p.use_share_mem == 1 && m_pWriteHeader == nullptr && !MakeWriteDataBlock()) return ZR_ERR_MEMORY;

    FRAME_LAYOUT frame;
    FillFrameLayout(&frame, int(p.video_standard), int(p.video_sample_bits));
    // The card API reads the frame from the block: one that does not fit is refused.
    if (m_pWriteHeader != nullptr && uint32_t(frame.frame_bytes) > m_writeLayout.video_area_size)
        return ZR_ERR_VIDEO_LENGTH;

    ZRAPI_SEND_PARAM param = {};
    param.video_standard = p.video_standard;
    param.video_sample_bits = p.video_sample_bits;
    param.client_pid = pid;
    param.use_share_mem = p.use_share_mem;
    ZRAPI_HANDLE handle = nullptr;
    int r = ZRApi_BeginSend(&handle, &param, ZRAPI_SEND_PARAM_SIZE, CardHandle(), int32_t(m_nPort));
    // Nothing is recorded on failure, so the port stays idle; a block made above is kept for the
    // next try.
    if (r != ZR_OK) return r;

    // Tests the block, not use_share_mem: a block left by an earlier send is prepared again for
    // this frame size.
    if (m_pWriteHeader != nullptr) {
        m_nFrameSize = uint32_t(frame.frame_bytes);
        m_pWriteHeader->frame_size = m_nFrameSize;
        WRITE_DATA_FRAME block = ReadWriteDataFrame(m_pWriteHeader, m_writeLayout, m_nFrameSize);
        // The reset also clears the audio lengths of the previous send, which are not set again
        // until SetData.
        m_sendData = ZRAPI_SEND_DATA();
        m_sendData.video_buf_size = m_writeLayout.video_area_size;
        m_sendData.video_len = block.video_len;
        m_sendData.video = block.video;
        m_sendData.video_standard = p.video_standard;
        m_sendData.video_sample_bits = p.video_sample_bits;
        for (int i = 0; i < 2; ++i) {
            m_sendData.audio_buf_size[i] = m_writeLayout.audio_buf_size;
            m_sendData.audio[i] = block.audio[i];
        }
        m_sendData.audio_bits = 16;
        m_sendData.audio_khz = 48;
        m_sendData.audio_channels = 2;
    }
    m_hSend = handle;
    m_nOwnerPid = pid;
    return ZR_OK;
}

int CZRCardServerPortSend::StopSend(uint32_t pid) {
    ATLock_t send(&m_sendLock);
    // Without a running send any pid gets ZR_OK. A process that does not own the running send is
    // refused, which EndProcess relies on.
    if (m_hSend != nullptr && pid != m_nOwnerPid) return ZR_ERR_PARAM;
    StopCardSend();
    return ZR_OK;
}

int CZRCardServerPortSend::SetData(uint32_t pid) {
    if (m_pWriteHeader == nullptr) return ZR_ERR_MEMORY;
    {
        ATLock_t send(&m_sendLock);
        // Only the owner's frames reach the card.
        if (m_hSend != nullptr && pid != m_nOwnerPid) return ZR_ERR_PARAM;
    }
    // Lengths are read anew for each frame; addresses and format stay as BeginSend set them.
    WRITE_DATA_FRAME block = ReadWriteDataFrame(m_pWriteHeader, m_writeLayout, m_nFrameSize);
    m_sendData.video_len = block.video_len;
    m_sendData.audio_len[0] = block.audio_len[0];
    m_sendData.audio_len[1] = block.audio_len[1];
    return ZRApi_SetData(&m_sendData, ZRAPI_SEND_DATA_SIZE, m_hSend);
}
