// CCardSession: one open card of this process (a card handle): a copy of the card's record and
// the card's port blocks, opened by name when a request first needs them.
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
    // The port's block, which the service makes while the card is open; NULL when it is missing.
    PORT_SHARE_INFO* PortBlock(int32_t port);

private:
    ~CCardSession() override;

    ZRAPI_CARD_INFO m_info;
    TLock_t m_blockLock;
    CShareMem* m_pBlocks[ZRAPI_MAX_PORTS];
};
