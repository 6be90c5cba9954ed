/*
 * Folds endpoint rows into two running verdicts, one for the sender's exact address and one for
 * sockets bound to every address, so the rows may come in any order before Result.
 */
#include "service/wire/sender_check.h"

#include "service/wire/command_protocol.h"

CSenderJudge::CSenderJudge(uint32_t pid, const NET_PEER& from)
    : m_nPid(pid), m_from(from), m_exact{false, true}, m_wildcard{false, true} {}

void CSenderJudge::AddRow(uint32_t local_addr, uint16_t local_port, uint32_t owner_pid) {
    if (local_port != m_from.port) return;
    MATCH* match = local_addr == m_from.addr ? &m_exact : local_addr == 0 ? &m_wildcard : nullptr;
    if (match == nullptr) return;
    match->seen = true;
    // One row with another owner spoils the match for good, whatever rows follow.
    match->all_owned = match->all_owned && owner_pid == m_nPid;
}

int CSenderJudge::Result() const {
    const MATCH& m = m_exact.seen ? m_exact : m_wildcard;
    return m_nPid != 0 && m.seen && m.all_owned ? ZR_OK : ZR_ERR_PARAM;
}
