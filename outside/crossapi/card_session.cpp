#include "outside/crossapi/card_session.h"

#include <algorithm>
#include <new>

#include "outside/crossapi/mapped_view.h"
#include "service/wire/object_names.h"

CCardSession::CCardSession(const ZRAPI_CARD_INFO& info) : m_info(info), m_pBlocks() {
    m_info.port_count = std::min<uint32_t>(m_info.port_count, ZRAPI_MAX_PORTS);
}

CCardSession::~CCardSession() {
    for (CShareMem* block : m_pBlocks) delete block;
}

PORT_SHARE_INFO* CCardSession::PortBlock(int32_t port) {
    if (!HasPort(port)) return nullptr;
    ATLock_t hold(&m_blockLock);
    CShareMem*& block = m_pBlocks[port];
    if (!block) {
        wchar_t name[SHARED_OBJECT_NAME_CHARS];
        CShareMem* opened = new (std::nothrow) CShareMem;
        if (!opened || !BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_PORT_BLOCK, m_info.serial,
                                              uint16_t(port), 0) ||
            !opened->Open(name, 0, false) || !ViewHolds(opened->m_pView, PORT_SHARE_INFO_MAPPING_SIZE)) {
            delete opened;
            return nullptr;
        }
        block = opened;
    }
    return static_cast<PORT_SHARE_INFO*>(block->m_pView);
}
