// The service's reply path, reachable from the card manager and the card and port threads.
#pragma once

#include <winsock2.h>

#include "service/wire/command_protocol.h"

// Sends the 68-byte reply to `request` with `result` to its sender; nothing is sent once the
// messenger is gone.
void ServiceReply(const COMMAND_HEADER& request, int result, const sockaddr_in& to);
