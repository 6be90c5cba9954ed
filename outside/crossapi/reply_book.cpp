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

void CReplyBook::Expect(int channel, uint32_t cmd, uint32_t endpoint) {
    CHANNEL& c = m_channels[channel];
    c.state = WAITING;
    c.cmd = cmd;
    c.endpoint = endpoint;
}

bool CReplyBook::Deliver(const COMMAND_REPLY& reply, uint32_t endpoint, int* channel) {
    int found = Find(reply.header.card_guid, reply.header.port);
    if (found >= 0) {
        CHANNEL& c = m_channels[found];
        if (c.state == WAITING && c.cmd == reply.req_cmd && c.endpoint == endpoint) {
            c.result = int32_t(reply.result);
            c.state = ANSWERED;
            *channel = found;
            return true;
        }
    }
    ++m_nDropped;
    return false;
}

bool CReplyBook::Finish(int channel, int32_t* result) {
    CHANNEL& c = m_channels[channel];
    const bool answered = c.state == ANSWERED;
    if (answered) *result = c.result;
    c.state = IDLE;
    return answered;
}
