/*
 * Gives requests access to a port's shared block. The session opens blocks on demand under its
 * lock and keeps them until it is destroyed; an exchange then takes the port's mutex for its own
 * lifetime, so it must not outlive the session.
 */
#include "outside/crossapi/card_session.h"

#include <algorithm>
#include <new>

#include "cardapi/zrresult.h"
#include "outside/crossapi/mapped_view.h"
#include "service/wire/object_names.h"

CCardSession::CCardSession(const ZRAPI_CARD_INFO& info) : m_info(info), m_pBlocks() {
    // HasPort tests against this count, so the cap also keeps PortBlock's index inside m_pBlocks.
    m_info.port_count = std::min<uint32_t>(m_info.port_count, ZRAPI_MAX_PORTS);
}

CCardSession::~CCardSession() {
    for (CShareMem* block : m_pBlocks) delete block;
}

PORT_SHARE_INFO* CCardSession::PortBlock(int32_t port, HANDLE* mutex) {
    if (!HasPort(port)) return nullptr;
    ATLock_t hold(&m_blockLock);
    CShareMem*& block = m_pBlocks[port];
    if (!block) {
        wchar_t name[SHARED_OBJECT_NAME_CHARS];
        CShareMem* opened = new (std::nothrow) CShareMem;
        if (!opened || !BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_PORT_BLOCK, m_info.serial,
                                              uint16_t(port), 0) ||
            !opened->Open(name, 0, true) || !ViewHolds(opened->m_pView, PORT_SHARE_INFO_MAPPING_SIZE)) {
            // A failure is not remembered: the slot stays empty and the next call tries again.
            delete opened;
            return nullptr;
        }
        block = opened;
    }
    *mutex = block->m_hMutex;
    return static_cast<PORT_SHARE_INFO*>(block->m_pView);
}

CPortExchange_t::CPortExchange_t(CCardSession* session, int32_t port, DWORD timeout_ms)
    : m_pBlock(nullptr), m_hHeld(nullptr), m_nResult(ZR_ERR_PORT_CLOSED) {
    HANDLE mutex = nullptr;
    m_pBlock = session->PortBlock(port, &mutex);
    if (!m_pBlock) return;
    if (!mutex) {
        m_nResult = ZR_ERR_MEMORY;
        return;
    }
    DWORD w = WaitForSingleObject(mutex, timeout_ms);
    // An abandoned wait also grants ownership, so it must be released like a normal one.
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
        m_nResult = ZR_ERR_TIME_OUT;
        return;
    }
    m_hHeld = mutex;
    m_nResult = ZR_OK;
}

CPortExchange_t::~CPortExchange_t() {
    // Windows lets only the owning thread release a mutex, so an exchange must end on the thread
    // that began it.
    if (m_hHeld) ReleaseMutex(m_hHeld);
}
