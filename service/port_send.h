// CZRCardServerPortSend: a port that can send but not capture. One owner process per running
// send; the owner writes each frame into the port's write-data block and asks for set data.
#pragma once

#include "service/lock.h"
#include "service/port_server.h"
#include "service/sharemem/write_data_layout.h"

class CZRCardServerPortSend : public CZRCardServerPort, private ISendRequests {
public:
    CZRCardServerPortSend(const IPortCard* card, uint32_t port);
    ~CZRCardServerPortSend() override;

    void Close(int result) override;
    // Nothing: a send whose owner has ended is stopped by the next begin send.
    void DropEndedClients() override {}

private:
    int BeginSend(uint32_t pid, const COMMAND_REQUEST& request) override;
    int StopSend(uint32_t pid) override;
    int SetData(uint32_t pid) override;

    // Takes the send lock itself (re-entrant: BeginSend and StopSend hold it already).
    void StopCardSend();
    // Makes the write-data block for the largest frame the card can send at the port's depth;
    // false when it cannot be made.
    bool MakeWriteDataBlock();
    void ReleaseWriteDataBlock();

    TLock_t m_sendLock;
    ZRAPI_HANDLE m_hSend;
    uint32_t m_nOwnerPid;
    CShareMem* m_pWriteShareMem;
    WRITE_DATA_HEADER* m_pWriteHeader;
    WRITE_DATA_LAYOUT m_writeLayout;
    uint32_t m_nFrameSize;  // frame bytes of the running send's standard and depth
    ZRAPI_SEND_DATA m_sendData;
};
