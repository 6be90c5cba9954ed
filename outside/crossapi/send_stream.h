// CSendStream: one send of this process (a send handle): the port's write-data block, into
// which each block of the caller goes before its set data, and the thread that calls the
// caller's need-data callback with event 1 whenever the card wants the next block.
#pragma once

#include <windows.h>

#include "common/module_thread.h"
#include "outside/crossapi/ref_counted.h"
#include "service/sharemem/share_mem.h"
#include "service/sharemem/sharemem_blocks.h"

class CSendStream : public CRefCounted_t {
public:
    CSendStream(const GUID& serial, int32_t port, ZRAPI_SEND_CB need_data_cb, void* ctx);

    const GUID& Serial() const { return m_serial; }
    int32_t Port() const { return m_nPort; }
    // After the service's begin send: opens the write-data block (whose header must describe
    // a block that fits its mapping) and the card's need-data event, starts the thread.
    bool Start();
    // No need-data callback runs after Stop returns (unless called from one); false when one
    // still ran at the time-out (or Stop runs in one).
    bool Stop(DWORD timeout_ms);
    // Copies one block into the write-data block, as the header's sizes allow: the frame's
    // frame_size bytes into the video area and each audio plane into its buffer. ZR_OK, or
    // ZR_ERR_PARAM (a pointer missing or lengths past the caller's own capacities),
    // ZR_ERR_VIDEO_LENGTH (a frame shorter than the send's frame, or a frame the block cannot
    // hold), ZR_ERR_AUDIO_LENGTH (a plane longer than the block's audio buffers).
    int Write(const ZRAPI_SEND_DATA& data);

private:
    ~CSendStream() override;
    static void NeedDataThread(CRefCounted_t* owner, HANDLE quit);
    void Run(HANDLE quit);

    GUID m_serial;
    int32_t m_nPort;
    ZRAPI_SEND_CB m_pfnNeedData;
    void* m_pCtx;
    CShareMem m_block;
    uint32_t m_nVideoArea;   // from the header, checked against the mapping at Start
    uint32_t m_nAudioBuffer;
    HANDLE m_hNeedData;
    CModuleThread_t m_thread;
};
