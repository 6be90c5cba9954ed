// 127.0.0.1 with a port (0: any), the only address that the test programs' sockets use.
#pragma once

#include <winsock2.h>

#include <cstdint>

namespace qctest {

inline sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

}  // namespace qctest
