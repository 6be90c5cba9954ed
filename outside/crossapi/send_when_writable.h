// SendWhenWritable: one datagram through a socket in event-select mode, which never blocks. When
// the socket cannot take the datagram now (WSAEWOULDBLOCK, which Wine answers on a busy machine)
// the sender waits until it is writable and tries again, `tries` times at most in all.
// send () returns 0 when the datagram went, else its WSA error; wait_writable () waits a bounded
// while for the socket to be writable. The result is send's last.
#pragma once

#include <winsock2.h>

template <class SEND, class WAIT>
int SendWhenWritable(SEND send, WAIT wait_writable, int tries) {
    int error = send();
    for (int i = 1; i < tries && error == WSAEWOULDBLOCK; ++i) {
        wait_writable();
        error = send();
    }
    return error;
}
