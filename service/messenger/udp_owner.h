// The sender check of a request: is `pid` the process that owns the UDP endpoint the request
// came from? Looked up in the system's table of UDP endpoints and their owning processes; one
// read of the table serves every request for the trust time after it (CSenderTable).
#pragma once

#include <winsock2.h>

#include <cstdint>

// ZR_OK when it is; ZR_ERR_PARAM when another process or none owns it, or the table cannot be read.
int CheckRequestSender(uint32_t pid, const sockaddr_in* from);
