/*
 * Moves requests, replies and device-changed notices between structs and wire bytes by plain
 * memcpy, so the asserted struct layout is the wire format. Encoding and decoding of requests
 * share RequestPayloadLength, which lets the command code alone decide how long a payload must be.
 * The datagram builders put a header from FillPacketHeader in front, with total_len equal to
 * pkt_len, so the receiving joiner hands each datagram out as a complete message.
 */
#include "service/wire/command_codec.h"

#include <cstring>

uint32_t RequestPayloadLength(uint32_t cmd) {
    bool with_param = cmd == NET_COMMAND_BEGIN_CAPTURE || cmd == NET_COMMAND_BEGIN_SEND;
    return with_param ? COMMAND_PARAM_REQUEST_SIZE : COMMAND_HEADER_SIZE;
}

int DecodeRequest(const void* payload, size_t length, COMMAND_REQUEST* out) {
    memset(out, 0, sizeof(*out));
    if (length < COMMAND_HEADER_SIZE) return COMMAND_DROP;
    // Only the header is copied until the length is judged, so on ZR_ERR_PARAM the parameters are
    // still zero.
    memcpy(&out->header, payload, COMMAND_HEADER_SIZE);
    // A begin send of 28 bytes instead of 40 gives ZR_ERR_PARAM. A 28-byte payload with a code
    // outside the enum passes as ZR_OK, so the caller has to handle unknown codes.
    if (length != RequestPayloadLength(out->header.cmd))
        return out->header.cmd == NET_COMMAND_BEAT_HEART ? int(COMMAND_DROP) : int(ZR_ERR_PARAM);
    memcpy(out, payload, length);
    return ZR_OK;
}

uint32_t EncodeRequest(const COMMAND_REQUEST& request, uint8_t* out, size_t capacity) {
    uint32_t length = RequestPayloadLength(request.header.cmd);
    if (capacity < length) return 0;
    memcpy(out, &request, length);
    return length;
}

uint32_t EncodeRequestDatagram(const COMMAND_REQUEST& request, int64_t msg_id, uint8_t* out, size_t capacity) {
    if (capacity < NET_PACKET_HEADER_SIZE) return 0;
    uint32_t payload = EncodeRequest(request, out + NET_PACKET_HEADER_SIZE, capacity - NET_PACKET_HEADER_SIZE);
    // A payload is at least 28 bytes, so 0 can only mean that the room behind the packet header
    // was too small.
    if (payload == 0) return 0;
    NET_PACKET_HEADER header;
    FillPacketHeader(&header, msg_id, NET_PACKET_HEADER_SIZE + payload);
    memcpy(out, &header, sizeof(header));
    return header.pkt_len;
}

void BuildReplyDatagram(uint8_t (&out)[COMMAND_REPLY_DATAGRAM_SIZE], const COMMAND_HEADER& request, int result,
                        uint32_t service_pid, int64_t msg_id) {
    NET_PACKET_HEADER packet;
    FillPacketHeader(&packet, msg_id, COMMAND_REPLY_DATAGRAM_SIZE);
    COMMAND_REPLY reply;
    reply.header = request;
    // Overwriting cmd and pid in the copied header leaves the request's card and port in place;
    // the command asked for survives in req_cmd.
    reply.header.cmd = NET_COMMAND_REPLY;
    reply.header.pid = service_pid;
    reply.req_cmd = request.cmd;
    reply.result = uint32_t(result);
    memcpy(out, &packet, sizeof(packet));
    memcpy(out + NET_PACKET_HEADER_SIZE, &reply, sizeof(reply));
}

void BuildDeviceChangedDatagram(uint8_t (&out)[DEVICE_CHANGED_DATAGRAM_SIZE], uint32_t service_pid,
                                int64_t msg_id) {
    NET_PACKET_HEADER packet;
    FillPacketHeader(&packet, msg_id, DEVICE_CHANGED_DATAGRAM_SIZE);
    COMMAND_HEADER notice;
    memset(&notice, 0, sizeof(notice));
    notice.cmd = NET_COMMAND_DEVICE_CHANGED;
    notice.pid = service_pid;
    notice.port = -1;
    memcpy(out, &packet, sizeof(packet));
    memcpy(out + NET_PACKET_HEADER_SIZE, &notice, sizeof(notice));
}

bool DecodeReply(const void* payload, size_t length, COMMAND_REPLY* out) {
    if (length != COMMAND_REPLY_SIZE) return false;
    memcpy(out, payload, COMMAND_REPLY_SIZE);
    // *out is already overwritten when the command turns out to be another one, so its content
    // counts only on true.
    return out->header.cmd == NET_COMMAND_REPLY;
}

bool DecodeDeviceChanged(const void* payload, size_t length, COMMAND_HEADER* out) {
    if (length != COMMAND_HEADER_SIZE) return false;
    memcpy(out, payload, COMMAND_HEADER_SIZE);
    return out->cmd == NET_COMMAND_DEVICE_CHANGED;
}
