#include "service/beat_clients.h"

namespace {

// The longest silent entry among those that `take` accepts; end() when none does. Ages are
// unsigned differences, so that the millisecond counter may wrap.
template <class F>
std::list<BEAT_HEART_CLIENT>::iterator LongestSilent(std::list<BEAT_HEART_CLIENT>& clients, uint32_t now, F take) {
    auto found = clients.end();
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        if (take(*it) && (found == clients.end() || now - it->last_beat_time > now - found->last_beat_time))
            found = it;
    }
    return found;
}

}  // namespace

void CBeatClients_t::Beat(uint32_t pid, const NET_PEER& from, uint32_t now) {
    size_t of_pid = 0;
    for (BEAT_HEART_CLIENT& client : m_clients) {
        if (client.addr == from) {
            client.last_beat_time = now;
            client.pid = pid;  // an endpoint that another process bound since
            return;
        }
        if (client.pid == pid) ++of_pid;
    }
    if (of_pid >= m_nPerProcess)
        m_clients.erase(LongestSilent(m_clients, now, [pid](const BEAT_HEART_CLIENT& c) { return c.pid == pid; }));
    else if (m_clients.size() >= m_nAll)
        m_clients.erase(LongestSilent(m_clients, now, [](const BEAT_HEART_CLIENT&) { return true; }));
    m_clients.push_back(BEAT_HEART_CLIENT{now, from, pid});
}

void CBeatClients_t::Expire(uint32_t now, uint32_t max_age) {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (now - it->last_beat_time > max_age) {
            it = m_clients.erase(it);
        } else {
            it->last_beat_time = now;
            ++it;
        }
    }
}
