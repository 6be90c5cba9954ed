#include "outside/crossapi/reply_book.h"

#include <cstring>

CReplyBook::CReplyBook() : m_channels(), m_nChannels(0), m_nDropped(0) {}

int CReplyBook::Find(const GUID& card, int32_t port) const {
    for (int i = 0; i < m_nChannels; ++i) {
        const CHANNEL& c = m_channels[i];
        if (c.port == port && std::memcmp(&c.card, &card, sizeof card) == 0) return i;
    }
    return -1;
}

int CReplyBook::Channel(const GUID& card, int32_t port) {
    int found = Find(card, port);
    if (found >= 0 || m_nChannels == MAX_CHANNELS) return found;
    CHANNEL& c = m_channels[m_nChannels];
    c = CHANNEL();
    c.card = card;
    c.port = port;
    c.state = IDLE;
    return m_nChannels++;
}

void CReplyBook::Expect(int channel, uint32_t cmd) {
    CHANNEL& c = m_channels[channel];
    c.state = WAITING;
    c.cmd = cmd;
}

bool CReplyBook::Deliver(const COMMAND_REPLY& reply, int* channel) {
    int found = Find(reply.header.card_guid, reply.header.port);
    if (found >= 0) {
        CHANNEL& c = m_channels[found];
        if (c.cmd == reply.req_cmd && (c.state == WAITING || c.state == OWING)) {
            c.result = int32_t(reply.result);
            c.state = c.state == WAITING ? ANSWERED : IDLE;
            *channel = found;
            return true;
        }
    }
    ++m_nDropped;
    return false;
}

bool CReplyBook::Finish(int channel, int32_t* result) {
    CHANNEL& c = m_channels[channel];
    if (c.state == ANSWERED) {
        *result = c.result;
        c.state = IDLE;
        return true;
    }
    c.state = OWING;
    return false;
}

bool CReplyBook::Owes(int channel) const { return m_channels[channel].state == OWING; }

void CReplyBook::Forget(int channel) {
    if (m_channels[channel].state == OWING) m_channels[channel].state = IDLE;
}
