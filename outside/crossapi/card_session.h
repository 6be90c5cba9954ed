// CCardSession: one open card of this process (a card handle): a copy of the card's record and
// the card's port blocks, opened by name when a request first needs them. CPortExchange_t holds
// a port's block for one exchange with the service.
#pragma once

#include <cstdint>

#include "outside/crossapi/ref_counted.h"
#include "service/lock.h"
#include "service/sharemem/share_mem.h"
#include "service/sharemem/sharemem_blocks.h"

class CCardSession : public CRefCounted_t {
public:
    explicit CCardSession(const ZRAPI_CARD_INFO& info);

    const ZRAPI_CARD_INFO& Info() const { return m_info; }
    const GUID& Serial() const { return m_info.serial; }
    // A port index of this card (0 to its port count - 1).
    bool HasPort(int32_t port) const { return port >= 0 && uint32_t(port) < m_info.port_count; }
    // The port's block, which the service makes while the card is open, and its companion
    // mutex (NULL when it could not be made); NULL when the block is missing.
    PORT_SHARE_INFO* PortBlock(int32_t port, HANDLE* mutex);

private:
    ~CCardSession() override;

    ZRAPI_CARD_INFO m_info;
    TLock_t m_blockLock;
    CShareMem* m_pBlocks[ZRAPI_MAX_PORTS];
};

// Holds a port's block for one exchange with the service (the request's data written, the
// request answered, the answer read) against every process that uses the library: the block,
// and its companion mutex, belong to the port, which every process that has the card open
// shares. A process that ended while it held the block leaves it to the next.
class CPortExchange_t {
public:
    CPortExchange_t(CCardSession* session, int32_t port, DWORD timeout_ms);
    ~CPortExchange_t();
    CPortExchange_t(const CPortExchange_t&) = delete;
    CPortExchange_t& operator=(const CPortExchange_t&) = delete;

    // The block while it is held, else NULL.
    PORT_SHARE_INFO* Block() const { return m_hHeld ? m_pBlock : nullptr; }
    // ZR_OK while it is held; ZR_ERR_PORT_CLOSED (no block), ZR_ERR_MEMORY (no mutex) or
    // ZR_ERR_TIME_OUT.
    int Result() const { return m_nResult; }

private:
    PORT_SHARE_INFO* m_pBlock;
    HANDLE m_hHeld;  // the mutex, while held
    int m_nResult;
};
