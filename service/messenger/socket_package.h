// SOCKET_PACKAGE: one received datagram with its sender, an item of a CFifoList pool.
#pragma once

#include <winsock2.h>

#include <cstdint>

struct SOCKET_PACKAGE {
    sockaddr_in from;
    uint8_t* buffer;  // the whole datagram with its header
    int capacity;     // bytes allocated
    int length;       // bytes received

    SOCKET_PACKAGE();
    ~SOCKET_PACKAGE();
    SOCKET_PACKAGE(const SOCKET_PACKAGE&) = delete;
    SOCKET_PACKAGE& operator=(const SOCKET_PACKAGE&) = delete;

    // Keeps a buffer of at least n bytes (and the length) or makes a new one of n bytes with
    // length 0; false, with no buffer left, when that allocation fails.
    bool Reserve(int n);

    static SOCKET_PACKAGE* NewItem();
    static void DeleteItem(SOCKET_PACKAGE* item);
};
