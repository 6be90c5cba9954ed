// Encoding and decoding of the command protocol's payloads. Every length is checked before a
// byte is read. Plain C++: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "service/wire/command_protocol.h"

// A request as the service takes it, laid out as on the wire: the header and, for begin capture
// and begin send, the parameters (zero for every other command).
struct COMMAND_REQUEST {
    COMMAND_HEADER header;
    union {
        BEGIN_CAPTURE_PARAM capture;
        BEGIN_SEND_PARAM send;
    } param;
};

ZR_ASSERT_SIZE(COMMAND_REQUEST, 40, 40);
ZR_ASSERT_OFFSET(COMMAND_REQUEST, param, 28, 28);

// DecodeRequest's answer when nothing can be answered.
enum { COMMAND_DROP = -1 };

// 40 for begin capture and begin send, 28 for every other code.
uint32_t RequestPayloadLength(uint32_t cmd);

// Decodes one message payload into *out, which is zero-filled first. ZR_OK: a request to serve.
// ZR_ERR_PARAM: the header is whole but the payload's length is not its command's; out->header
// then names the request for the error reply. COMMAND_DROP: shorter than a header, or a
// heartbeat of another length (heartbeats get no reply).
int DecodeRequest(const void* payload, size_t length, COMMAND_REQUEST* out);

// Writes the request's payload (RequestPayloadLength of its command) and returns its length;
// 0 when capacity is too small.
uint32_t EncodeRequest(const COMMAND_REQUEST& request, uint8_t* out, size_t capacity);
// The same, as one datagram with its packet header; returns the datagram's length or 0.
uint32_t EncodeRequestDatagram(const COMMAND_REQUEST& request, int64_t msg_id, uint8_t* out, size_t capacity);

// The 68-byte reply datagram to `request`: the service's pid, the request's card and port, its
// command and the result.
void BuildReplyDatagram(uint8_t (&out)[COMMAND_REPLY_DATAGRAM_SIZE], const COMMAND_HEADER& request, int result,
                        uint32_t service_pid, int64_t msg_id);
// The 60-byte device-changed notice: command 15, the service's pid, no card, port -1.
void BuildDeviceChangedDatagram(uint8_t (&out)[DEVICE_CHANGED_DATAGRAM_SIZE], uint32_t service_pid,
                                int64_t msg_id);

// A reply payload: exactly 36 bytes with command NET_COMMAND_REPLY.
bool DecodeReply(const void* payload, size_t length, COMMAND_REPLY* out);
// A device-changed notice payload: exactly 28 bytes with command NET_COMMAND_DEVICE_CHANGED.
bool DecodeDeviceChanged(const void* payload, size_t length, COMMAND_HEADER* out);
