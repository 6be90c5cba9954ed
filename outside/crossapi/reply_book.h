// CReplyBook: matches the service's replies to this process's requests. A reply names the
// command, card and port that it answers, goes to the endpoint that the request came from and
// carries nothing else of its request. So the library keeps at most one request out per card
// and port (a channel), and a reply answers the channel's request when it names the request's
// command and reaches the endpoint that the request went out from; a request that got no reply
// in time retires its endpoint (CRequestSockets_t), so that its late reply never answers a
// later one. A channel is made for its first user and given up with its last. Plain C++; its
// user holds one lock around every call.
#pragma once

#include <cstdint>

#include "service/wire/command_protocol.h"

class CReplyBook {
public:
    // 8 cards of 10 ports, their card commands and the start-up probe fit, each with users.
    enum { MAX_CHANNELS = 128 };

    CReplyBook();

    // The channel of a card and a port (-1 for card commands) for one more user, made when it
    // has none; -1 when every channel is in use.
    int Take(const GUID& card, int32_t port);
    // A user is done with the channel, whose request is over; the last one gives it up.
    void Give(int channel);
    // A request with command cmd goes out on the channel from endpoint `endpoint`.
    void Expect(int channel, uint32_t cmd, uint32_t endpoint);
    // A reply came to endpoint `endpoint`. True when it answers the request of its channel,
    // which *channel then names; false: dropped.
    bool Deliver(const COMMAND_REPLY& reply, uint32_t endpoint, int* channel);
    // Ends the channel's request: true with *result when its reply came.
    bool Finish(int channel, int32_t* result);
    uint32_t Dropped() const { return m_nDropped; }

private:
    enum STATE { FREE, IDLE, WAITING, ANSWERED };
    struct CHANNEL {
        GUID card;
        int32_t port;
        STATE state;
        uint32_t users;
        uint32_t cmd;       // of the request that is out
        uint32_t endpoint;  // that it went out from
        int32_t result;     // when ANSWERED
    };

    int Find(const GUID& card, int32_t port) const;

    CHANNEL m_channels[MAX_CHANNELS];
    uint32_t m_nDropped;
};
