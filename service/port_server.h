// CZRCardServerPort: one port of one card inside the service. It owns the port's shared block,
// its request queue and thread, and answers media information and controls; the capture and
// send kinds add the rest.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "service/command_queue.h"
#include "service/sharemem/share_mem.h"
#include "service/sharemem/sharemem_blocks.h"

class CZRCardServer;

class CZRCardServerPort {
public:
    CZRCardServerPort(CZRCardServer* card, uint32_t port);
    virtual ~CZRCardServerPort();
    CZRCardServerPort(const CZRCardServerPort&) = delete;
    CZRCardServerPort& operator=(const CZRCardServerPort&) = delete;

    // On the card's first open: the block, the queue and the thread. Returns 1; a port whose
    // block cannot be made stays closed.
    virtual int Open();
    // On the card's last close: stops the thread, answers what is queued, releases the block.
    virtual void Close();

    virtual int GetMediaInfo();
    virtual int GetControl();
    virtual int SetControl();
    virtual int SetSignalNotify(uint32_t pid, int on);
    virtual int BeginCapture(uint32_t pid, const COMMAND_REQUEST& request);
    virtual int StopCapture(uint32_t pid);
    virtual int BeginSend(uint32_t pid, const COMMAND_REQUEST& request);
    virtual int StopSend(uint32_t pid);
    virtual int SetData(uint32_t pid);
    // Drops the clients whose processes have ended; from any thread.
    virtual void DropEndedClients() {}

    // Queues the request for the port thread, or answers it at once when the port is closed.
    void PostCommand(const COMMAND_REQUEST& request, const sockaddr_in& from);

    // Step one of every close: no request of the port runs after it; what is still queued is
    // answered with result.
    void CloseQueue(int result);

protected:
    void ReleaseBlock();
    ZRAPI_HANDLE CardHandle() const;
    uint32_t CardIndex() const;

    CZRCardServer* m_pCard;
    uint32_t m_nPort;
    const ZRAPI_PORT_INFO* m_pPortInfo;

private:
    static int ExecuteCB(void* owner, const COMMAND_REQUEST& request);
    int Execute(const COMMAND_REQUEST& request);

    CCommandQueue_t m_queue;
    CShareMem* m_pPortShareMem;
    PORT_SHARE_INFO* m_pPortBlock;
};

// The port-server factory: a capture port when the port can capture (also when it can send
// too), else a send port when it can send, else NULL.
CZRCardServerPort* CreateCardServerPort(CZRCardServer* card, const ZRAPI_CARD_INFO* record, uint32_t index);
