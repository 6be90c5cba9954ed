// CReplyBook: matches the service's replies to this process's requests. A reply names the
// command, card and port that it answers and carries no message id, so the library keeps at
// most one request out per card and port (a channel) and takes a reply for the channel's
// request when its command is the request's. A request that got no reply in time leaves its
// channel owing that reply: the late reply is absorbed instead of answering a later request
// (the channel's next request first waits a little for it; CServiceLink does). Every other
// reply is dropped. Plain C++; its user holds one lock around every call.
#pragma once

#include <cstdint>

#include "service/wire/command_protocol.h"

class CReplyBook {
public:
    // 8 cards of 10 ports, their card commands and the start-up probe fit.
    enum { MAX_CHANNELS = 128 };

    CReplyBook();

    // The channel of a card and a port (-1 for card commands), made on first use; -1 when full.
    int Channel(const GUID& card, int32_t port);
    // A request with command cmd goes out on an idle channel.
    void Expect(int channel, uint32_t cmd);
    // A reply came. True when it answers the request of its channel, or is the reply that the
    // channel owes; *channel then names the channel to wake. False: dropped.
    bool Deliver(const COMMAND_REPLY& reply, int* channel);
    // Ends a request: true with *result when its reply came; false when it did not, and the
    // channel then owes that reply.
    bool Finish(int channel, int32_t* result);
    bool Owes(int channel) const;
    // Gives up the reply that the channel owes.
    void Forget(int channel);
    uint32_t Dropped() const { return m_nDropped; }

private:
    enum STATE { IDLE, WAITING, ANSWERED, OWING };
    struct CHANNEL {
        GUID card;
        int32_t port;
        STATE state;
        uint32_t cmd;    // of the request that is out or owed
        int32_t result;  // when ANSWERED
    };

    int Find(const GUID& card, int32_t port) const;

    CHANNEL m_channels[MAX_CHANNELS];
    int m_nChannels;
    uint32_t m_nDropped;
};
