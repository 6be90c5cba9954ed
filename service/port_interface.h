// The two sides between a card server and its port servers: ICardServerPort is a port server as
// its card server drives it; IPortCard is what a port server reads of its card.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "service/wire/command_codec.h"

class ICardServerPort {
public:
    // Deleting frees the port's memory and handles only: its card server closes it, and the
    // card, first.
    virtual ~ICardServerPort() = default;

    // On the card's first open: the port block, the queue and the thread. A port whose block
    // cannot be made stays closed, and its requests are answered ZR_ERR_PORT_CLOSED.
    virtual void Open() = 0;
    // On the card's last close, or before the port is deleted: no request of the port runs
    // after the first step, what is still queued is answered with `result`, and what the port
    // runs on the card is stopped and its clients dropped.
    virtual void Close(int result) = 0;
    // Queues the request for the port thread, or answers it at once when the port is closed.
    virtual void PostCommand(const COMMAND_REQUEST& request, const sockaddr_in& from) = 0;
    // At a process's close of the card that others keep open: queues the end of what pid runs
    // on the port (its send, its capture, its signal subscription), after the requests queued
    // already and before every later one.
    virtual void ReleaseProcess(uint32_t pid) = 0;
    // Drops the clients whose processes have ended; from any thread.
    virtual void DropEndedClients() = 0;
};

class IPortCard {
public:
    // The card's record, copied when its card server was made.
    virtual const ZRAPI_CARD_INFO* CardInfo() const = 0;
    // Not 0 exactly while the card is open, which a port is only then.
    virtual ZRAPI_HANDLE Handle() const = 0;
    // The card's place in the device table, for log lines.
    virtual uint32_t CardIndex() const = 0;

protected:
    ~IPortCard() = default;
};
