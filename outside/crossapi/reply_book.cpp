/*
 * Keeps a fixed array of channels, each found by card and port and counted by its users. Expect
 * moves a channel to WAITING, a matching reply in Deliver moves it to ANSWERED, and Finish returns
 * it to IDLE. Take must come first and Give last, because the index passed between them is not
 * checked.
 */
#include "outside/crossapi/reply_book.h"

#include <cstring>

CReplyBook::CReplyBook() : m_channels(), m_nDropped(0) {}

int CReplyBook::Find(const GUID& card, int32_t port) const {
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        const CHANNEL& c = m_channels[i];
        if (c.state != FREE && c.port == port && std::memcmp(&c.card, &card, sizeof card) == 0) return i;
    }
    return -1;
}

int CReplyBook::Take(const GUID& card, int32_t port) {
    int found = Find(card, port);
    for (int i = 0; found < 0 && i < MAX_CHANNELS; ++i) {
        if (m_channels[i].state != FREE) continue;
        // Clears what the slot's previous card left and starts users at 0 for the increment below.
        m_channels[i] = CHANNEL();
        m_channels[i].card = card;
        m_channels[i].port = port;
        m_channels[i].state = IDLE;
        found = i;
    }
    if (found >= 0) ++m_channels[found].users;
    return found;
}

void CReplyBook::Give(int channel) {
    CHANNEL& c = m_channels[channel];
    if (--c.users == 0) c.state = FREE;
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
        // A second copy of a reply is dropped, since the first has already made the channel
        // ANSWERED.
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
