// One running send: a thread paced at the output's frame rate takes one queued block a frame
// period and, while the queue has room, asks for the next one (the need-data callback and the
// named need-data event). Every block taken by SetData is written to the send record.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "outside/logging/line_file.h"
#include "outside/cardapi_sim/sim_stream.h"
#include "service/lock.h"
#include "service/videostandard.h"

class CSimSend : public CSimStream {
public:
    enum {
        kQueueDepth = 4,           // blocks the card holds before SetData answers busy
        kMaxAudioPlane = 16384,    // bytes of one audio plane the card takes per block
    };

    // bench: every block is taken at once and recorded without checksums, to measure the path
    // to the card rather than the card.
    CSimSend(const SIM_STREAM_PLACE& place, const ZRAPI_SEND_PARAM& param, uint32_t send_id, CLineFile* record,
             bool bench);
    // 0, or ZR_ERR_MEMORY when the event or the thread cannot be made.
    int Start();
    int SetData(const ZRAPI_SEND_DATA& data);
    uint32_t Blocks() const { return m_nReceived; }

private:
    ~CSimSend() override;
    void Run() override;
    void Stopped() override;
    // Takes the oldest queued block off; true when the queue then has room.
    bool Tick();

    ZRAPI_SEND_PARAM m_param;
    FRAME_LAYOUT m_layout;
    uint32_t m_nSendId;
    CLineFile* m_pRecord;
    bool m_bBench;
    HANDLE m_hNeedData;
    TLock_t m_queueLock;        // guards the counts below and the order of record lines
    uint32_t m_nQueued;
    uint32_t m_nReceived;
    uint32_t m_nOutput;
};
