// CZRCardServerPort: what every port server has. It owns the port's shared block, its request
// queue and thread, and answers media information and controls; the requests of its kind go to
// the kind's interface, and a request of the other kind is answered ZR_ERR_NOT_SUPPORTED.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "service/command_queue.h"
#include "service/port_interface.h"
#include "service/sharemem/share_mem.h"
#include "service/sharemem/sharemem_blocks.h"

// The requests that only a capture port serves; on the port thread.
class ICaptureRequests {
public:
    virtual int SetSignalNotify(uint32_t pid, int on) = 0;
    virtual int BeginCapture(uint32_t pid, const COMMAND_REQUEST& request) = 0;
    virtual int StopCapture(uint32_t pid) = 0;

protected:
    ~ICaptureRequests() = default;
};

// The requests that only a send port serves; on the port thread.
class ISendRequests {
public:
    virtual int BeginSend(uint32_t pid, const COMMAND_REQUEST& request) = 0;
    virtual int StopSend(uint32_t pid) = 0;
    virtual int SetData(uint32_t pid) = 0;

protected:
    ~ISendRequests() = default;
};

class CZRCardServerPort : public ICardServerPort {
public:
    CZRCardServerPort(const CZRCardServerPort&) = delete;
    CZRCardServerPort& operator=(const CZRCardServerPort&) = delete;

    void Open() override;
    void PostCommand(const COMMAND_REQUEST& request, const sockaddr_in& from) override;
    void ReleaseProcess(uint32_t pid) override;

protected:
    // A port of the card's record; exactly one of capture and send is the port's kind.
    CZRCardServerPort(const IPortCard* card, uint32_t port, ICaptureRequests* capture, ISendRequests* send);
    ~CZRCardServerPort() override;

    // The first step of every close: the running request finishes, none runs after it, and
    // what is still queued is answered with result.
    void CloseQueue(int result);
    // The last step of every close.
    void ReleaseBlock();
    ZRAPI_HANDLE CardHandle() const;
    uint32_t CardIndex() const;

    const IPortCard* m_pCard;
    const uint32_t m_nPort;
    const ZRAPI_PORT_INFO* m_pPortInfo;

private:
    static int ExecuteCB(void* owner, const COMMAND_REQUEST& request, bool own);
    int Execute(const COMMAND_REQUEST& request);
    // On the port thread: ends pid's send, capture and signal subscription on the port.
    void EndProcess(uint32_t pid);
    int GetMediaInfo();
    int GetControl();
    int SetControl();

    ICaptureRequests* const m_pCapture;
    ISendRequests* const m_pSend;
    CCommandQueue_t m_queue;
    CShareMem* m_pPortShareMem;
    PORT_SHARE_INFO* m_pPortBlock;
};
