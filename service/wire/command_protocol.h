// The command protocol inside the loopback messages: the command header at the start of every
// payload, the request parameters and the reply; results are card result codes (zrresult.h).
// Little-endian and packed as asserted. Plain C++: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardapi/layout_check.h"
#include "cardapi/platform_types.h"
#include "cardapi/zrresult.h"
#include "service/wire/net_packet.h"

enum : uint32_t {
    NET_COMMAND_REPLY = 1,             // service to client
    NET_COMMAND_BEAT_HEART = 2,        // never answered
    NET_COMMAND_OPEN_CARD = 3,
    NET_COMMAND_CLOSE_CARD = 4,
    NET_COMMAND_SET_CONTROL = 5,       // data in the port block
    NET_COMMAND_GET_CONTROL = 6,       // data in the port block
    NET_COMMAND_GET_MEDIA_INFO = 7,
    NET_COMMAND_SIGNAL_NOTIFY_ON = 8,
    NET_COMMAND_SIGNAL_NOTIFY_OFF = 9,
    NET_COMMAND_BEGIN_CAPTURE = 10,    // BEGIN_CAPTURE_PARAM follows the header
    NET_COMMAND_STOP_CAPTURE = 11,
    NET_COMMAND_BEGIN_SEND = 12,       // BEGIN_SEND_PARAM follows the header
    NET_COMMAND_STOP_SEND = 13,
    NET_COMMAND_SET_DATA = 14,         // frame in the write-data block
    NET_COMMAND_DEVICE_CHANGED = 15,   // service to client
};

struct COMMAND_HEADER {
    uint32_t cmd;
    uint32_t pid;      // request: the process asked for; reply and notice: the service
    GUID card_guid;    // the card's serial, compared byte for byte
    int32_t port;      // from 0; not read by card commands; -1 in the device-changed notice
};

struct BEGIN_CAPTURE_PARAM {
    uint32_t video_sample_bits;
    uint32_t reserved;        // not read
    uint32_t capture_flag;    // passed to the card API unchanged
};

struct BEGIN_SEND_PARAM {
    uint32_t video_standard;
    uint32_t video_sample_bits;  // 10: the 10-bit layout; anything else: 8-bit
    uint32_t use_share_mem;      // exactly 1: frames come through the write-data block
};

struct BEGIN_CAPTURE_REQUEST {
    COMMAND_HEADER header;
    BEGIN_CAPTURE_PARAM param;
};

struct BEGIN_SEND_REQUEST {
    COMMAND_HEADER header;
    BEGIN_SEND_PARAM param;
};

struct COMMAND_REPLY {
    COMMAND_HEADER header;  // NET_COMMAND_REPLY, the service's pid, card and port of the request
    uint32_t req_cmd;
    uint32_t result;
};

enum : uint32_t {
    COMMAND_HEADER_SIZE = 28,
    COMMAND_PARAM_REQUEST_SIZE = 40,   // begin capture and begin send
    COMMAND_REPLY_SIZE = 36,
    COMMAND_REPLY_DATAGRAM_SIZE = NET_PACKET_HEADER_SIZE + COMMAND_REPLY_SIZE,       // 68
    DEVICE_CHANGED_DATAGRAM_SIZE = NET_PACKET_HEADER_SIZE + COMMAND_HEADER_SIZE,     // 60
    COMMAND_REQUEST_DATAGRAM_MAX = NET_PACKET_HEADER_SIZE + COMMAND_PARAM_REQUEST_SIZE,
};

ZR_ASSERT_SIZE(COMMAND_HEADER, 28, 28);
ZR_ASSERT_OFFSET(COMMAND_HEADER, pid, 4, 4);
ZR_ASSERT_OFFSET(COMMAND_HEADER, card_guid, 8, 8);
ZR_ASSERT_OFFSET(COMMAND_HEADER, port, 24, 24);
ZR_ASSERT_SIZE(BEGIN_CAPTURE_PARAM, 12, 12);
ZR_ASSERT_SIZE(BEGIN_SEND_PARAM, 12, 12);
ZR_ASSERT_SIZE(BEGIN_CAPTURE_REQUEST, 40, 40);
ZR_ASSERT_OFFSET(BEGIN_CAPTURE_REQUEST, param.video_sample_bits, 28, 28);
ZR_ASSERT_OFFSET(BEGIN_CAPTURE_REQUEST, param.reserved, 32, 32);
ZR_ASSERT_OFFSET(BEGIN_CAPTURE_REQUEST, param.capture_flag, 36, 36);
ZR_ASSERT_SIZE(BEGIN_SEND_REQUEST, 40, 40);
ZR_ASSERT_OFFSET(BEGIN_SEND_REQUEST, param.video_standard, 28, 28);
ZR_ASSERT_OFFSET(BEGIN_SEND_REQUEST, param.video_sample_bits, 32, 32);
ZR_ASSERT_OFFSET(BEGIN_SEND_REQUEST, param.use_share_mem, 36, 36);
ZR_ASSERT_SIZE(COMMAND_REPLY, 36, 36);
ZR_ASSERT_OFFSET(COMMAND_REPLY, req_cmd, 28, 28);
ZR_ASSERT_OFFSET(COMMAND_REPLY, result, 32, 32);
static_assert(sizeof(COMMAND_HEADER) == COMMAND_HEADER_SIZE && sizeof(COMMAND_REPLY) == COMMAND_REPLY_SIZE &&
                  sizeof(BEGIN_SEND_REQUEST) == COMMAND_PARAM_REQUEST_SIZE,
              "wire sizes");
