/*
 * Keeps its own copy of the endpoint rows with the time they were read, and judges senders against
 * it through CSenderJudge while it is recent enough.
 */
#include "service/wire/sender_table.h"

#include <cstring>
#include <new>

#include "service/wire/command_protocol.h"
#include "service/wire/sender_check.h"

CSenderTable::~CSenderTable() { delete[] m_pRows; }

bool CSenderTable::Replace(const NET_ENDPOINT_OWNER* rows, size_t count, uint32_t now_ms) {
    delete[] m_pRows;
    m_pRows = count ? new (std::nothrow) NET_ENDPOINT_OWNER[count] : nullptr;
    // An empty table counts as read; a failed allocation does not, and Judge then refuses every
    // sender.
    m_bRead = m_pRows != nullptr || count == 0;
    m_nRows = m_pRows ? count : 0;
    if (m_pRows) memcpy(m_pRows, rows, count * sizeof *rows);
    m_nReadMs = now_ms;
    return m_bRead;
}

int CSenderTable::Judge(uint32_t pid, const NET_PEER& from, uint32_t now_ms) const {
    // Unsigned subtraction survives a wrap of the millisecond clock: read at 0xFFFFFFF0 and judged
    // at 0x10, the age is 32.
    if (!m_bRead || now_ms - m_nReadMs > kTrustMs) return ZR_ERR_PARAM;
    CSenderJudge judge(pid, from);
    for (size_t i = 0; i < m_nRows; ++i) judge.AddRow(m_pRows[i].addr, m_pRows[i].port, m_pRows[i].pid);
    return judge.Result();
}
