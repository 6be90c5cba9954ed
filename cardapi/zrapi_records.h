// Records exchanged with the card API library and the cross-process client library.
// Every layout is fixed byte by byte: the same records cross DLL boundaries, the service's
// shared memory and (inside commands) the loopback wire. Little-endian, packed as asserted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardapi/layout_check.h"
#include "cardapi/platform_types.h"

// Opaque card, capture or send handle; pointer-sized, 0 means none.
typedef void* ZRAPI_HANDLE;

// A pointer field that keeps an 8-byte slot in both builds (the records below that carry
// callbacks have one layout for 64-bit and 32-bit code). Zero-fill the record first.
#define ZRAPI_PTR_SLOT(type, name) \
    union {                        \
        type name;                 \
        uint64_t name##_slot;      \
    }

struct ZRAPI_INIT_PARAM {
    uint32_t size;          // sizeof(ZRAPI_INIT_PARAM), 268
    uint32_t tool_flag;     // 1 from the maintenance tools
    uint32_t service_flag;  // 1 from the service
    char log_tag[256];      // NUL-terminated narrow tag
};

struct ZRAPI_PORT_INFO {
    uint32_t reserved0;
    uint32_t flags;         // ZRAPI_PORT_FLAG_*
    uint32_t reserved1;
    uint8_t capture_caps;   // nonzero: the port can capture (bit 0 tested by the test application)
    uint8_t send_caps;      // nonzero: the port can send; 3 or more: output interfaces offered
    uint8_t reserved2[2];
};

enum : uint32_t {
    ZRAPI_PORT_FLAG_ATTRIBUTE = 0x10,      // read as a port attribute by the DeckLink server
    ZRAPI_PORT_FLAG_SEND_10BIT = 0x20000,  // the port can send 10-bit video
};

enum { ZRAPI_MAX_CARDS = 8, ZRAPI_MAX_PORTS = 10, ZRAPI_DEVICE_PATH_CHARS = 1024 };

struct ZRAPI_CARD_INFO {
    ZR_WCHAR device_path[ZRAPI_DEVICE_PATH_CHARS];  // device interface path, NUL-terminated
    uint32_t card_type;     // model code; 1024 or more: the large write-data block
    uint16_t hw_version;    // four 4-bit fields, highest nibble first
    uint8_t reserved0[3];
    uint8_t port_config;    // port-direction byte
    uint8_t reserved1[2];
    uint8_t sub_version;    // first firmware build byte
    uint8_t build[3];       // further firmware build bytes
    GUID serial;            // card id in the protocol and in object names; all zero = none
    uint8_t reserved2[100];
    uint32_t port_count;    // valid entries in ports, at most 10
    ZRAPI_PORT_INFO ports[ZRAPI_MAX_PORTS];
};

struct ZRAPI_DEVICE_INFO {
    int32_t card_count;     // 0 to 8
    ZRAPI_CARD_INFO cards[ZRAPI_MAX_CARDS];
};

// Video standard ids: 1 to 70 the broadcast standards in the card's order, then three more.
enum {
    VIDEO_STANDARD_NONE = 0,
    VIDEO_STANDARD_BROADCAST_LAST = 70,
    VIDEO_STANDARD_ASI = 4096,
    VIDEO_STANDARD_NON_STANDARD = 4097,
    VIDEO_STANDARD_800X600_P60 = 4098,
};

struct ZRAPI_VIDEO_INFO {
    uint32_t video_standard;  // 0 no signal, 4097 non-standard, else a video standard id
    uint32_t width;
    uint32_t height;
    uint32_t progressive;     // nonzero = progressive
    float frame_rate;
    uint16_t rate_num;
    uint16_t rate_den;        // 1 = integral rate
    uint8_t reserved[64];
};

// Opaque to the system; stored unchanged in front of the video information in a port block.
struct ZRAPI_AUDIO_INFO {
    uint8_t bytes[3];
};

enum : uint32_t { ZRAPI_CAPTURE_AUDIO = 1, ZRAPI_CAPTURE_VIDEO = 2 };

struct ZRAPI_CAPTURE_DATA {
    uint32_t kind;            // ZRAPI_CAPTURE_VIDEO or ZRAPI_CAPTURE_AUDIO
    uint32_t reserved0;
    uint64_t frame_counter;   // running frame count of the capture
    int32_t length;           // bytes at data
    uint32_t reserved1;
    const uint8_t* data;      // valid during the callback only
};

typedef void(ZRAPI_CALL* ZRAPI_CAPTURE_CB)(ZRAPI_CAPTURE_DATA* data, void* ctx);
typedef void(ZRAPI_CALL* ZRAPI_SEND_CB)(uint32_t* event, void* ctx);
typedef void(ZRAPI_CALL* ZRAPI_SIGNAL_CHANGE_CB)(uint64_t value, void* ctx);
typedef void(ZRAPI_CALL* ZRAPI_DEVICE_CHANGED_CB)(uint64_t value1, uint64_t value2, void* ctx);

enum : uint32_t { ZRAPI_SEND_EVENT_NEED_DATA = 1 };

// Begin-capture parameters: 48 bytes for the card API; the client library takes the first
// ZRCROSSAPI_CAPTURE_PARAM_SIZE bytes (no capture_flag).
struct ZRAPI_CAPTURE_PARAM {
    uint32_t video_sample_bits;  // 8 or 10
    uint32_t reserved0;
    ZRAPI_PTR_SLOT(ZRAPI_CAPTURE_CB, video_cb);
    ZRAPI_PTR_SLOT(void*, video_ctx);
    ZRAPI_PTR_SLOT(ZRAPI_CAPTURE_CB, audio_cb);
    ZRAPI_PTR_SLOT(void*, audio_ctx);
    uint32_t capture_flag;       // card API only, passed through by the service
    uint32_t reserved1;
};

// Begin-send parameters: 40 bytes for the card API. The client library takes the first
// ZRCROSSAPI_SEND_PARAM_SIZE bytes: 32 in 64-bit code (up to reserved), 20 in 32-bit code
// (up to video_sample_bits).
struct ZRAPI_SEND_PARAM {
    ZRAPI_SEND_CB need_data_cb;  // NULL from the service
    void* ctx;
    uint32_t video_standard;
    uint32_t fourcc;             // UYVY for 8-bit, v210 for 10-bit; 0 from the service
    uint32_t video_sample_bits;  // 8 or 10
    uint32_t reserved;
    uint32_t client_pid;         // card API only: owner process of the send
    uint32_t use_share_mem;      // card API only: passed through
};

// One output block: 72 bytes in 64-bit code, 52 in 32-bit code.
struct ZRAPI_SEND_DATA {
    uint32_t audio_buf_size[2];  // capacity in bytes of each audio plane
    uint32_t audio_len[2];       // bytes filled in each audio plane
    uint8_t* audio[2];           // two planes, one 16-bit channel each
    uint8_t audio_bits;          // 16 from the service, 0 from client programs
    uint8_t audio_khz;           // 48 from the service
    uint8_t audio_channels;      // 2 from the service
    uint8_t reserved0[ZR_IS_64BIT ? 5 : 1];
    uint32_t video_buf_size;
    uint32_t video_len;
    uint8_t* video;              // frame bytes in the send's pixel format
    uint32_t video_standard;
    uint32_t fourcc;
    uint32_t video_sample_bits;
};

// Owned by the library; only the fields below are read and the rest of its size is the
// library's own.
struct ZRAPI_DEBUG_INFO {
    uint8_t reserved0[540];
    int32_t log_level;        // DeckLink server: 1 errors, 3 entry/exit, 4 per frame, 100 queries
    uint32_t capture_log;     // nonzero: the service writes its capture-port lines
    uint8_t reserved1[1104 - 548];
    uint32_t send_log;        // nonzero: the service writes its send-port lines
};

enum {
    ZRAPI_INIT_PARAM_SIZE = 268,
    ZRAPI_DEVICE_INFO_SIZE = 18756,
    ZRAPI_CARD_INFO_SIZE = 2344,
    ZRAPI_CAPTURE_PARAM_SIZE = 48,
    ZRAPI_SEND_PARAM_SIZE = 40,
    ZRAPI_SEND_DATA_SIZE = ZR_IS_64BIT ? 72 : 52,
    ZRCROSSAPI_CAPTURE_PARAM_SIZE = 40,
    ZRCROSSAPI_SEND_PARAM_SIZE = ZR_IS_64BIT ? 32 : 20,
};

ZR_ASSERT_SIZE(ZRAPI_INIT_PARAM, 268, 268);
ZR_ASSERT_OFFSET(ZRAPI_INIT_PARAM, log_tag, 12, 12);

ZR_ASSERT_SIZE(ZRAPI_PORT_INFO, 16, 16);
ZR_ASSERT_OFFSET(ZRAPI_PORT_INFO, flags, 4, 4);
ZR_ASSERT_OFFSET(ZRAPI_PORT_INFO, capture_caps, 12, 12);
ZR_ASSERT_OFFSET(ZRAPI_PORT_INFO, send_caps, 13, 13);

ZR_ASSERT_SIZE(ZRAPI_CARD_INFO, 2344, 2344);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, card_type, 2048, 2048);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, hw_version, 2052, 2052);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, port_config, 2057, 2057);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, sub_version, 2060, 2060);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, build, 2061, 2061);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, serial, 2064, 2064);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, port_count, 2180, 2180);
ZR_ASSERT_OFFSET(ZRAPI_CARD_INFO, ports, 2184, 2184);

ZR_ASSERT_SIZE(ZRAPI_DEVICE_INFO, 18756, 18756);
ZR_ASSERT_OFFSET(ZRAPI_DEVICE_INFO, cards, 4, 4);

ZR_ASSERT_SIZE(ZRAPI_VIDEO_INFO, 88, 88);
ZR_ASSERT_OFFSET(ZRAPI_VIDEO_INFO, progressive, 12, 12);
ZR_ASSERT_OFFSET(ZRAPI_VIDEO_INFO, frame_rate, 16, 16);
ZR_ASSERT_OFFSET(ZRAPI_VIDEO_INFO, rate_num, 20, 20);
ZR_ASSERT_OFFSET(ZRAPI_VIDEO_INFO, rate_den, 22, 22);
ZR_ASSERT_SIZE(ZRAPI_AUDIO_INFO, 3, 3);

ZR_ASSERT_SIZE(ZRAPI_CAPTURE_DATA, 32, 32);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_DATA, frame_counter, 8, 8);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_DATA, length, 16, 16);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_DATA, data, 24, 24);

ZR_ASSERT_SIZE(ZRAPI_CAPTURE_PARAM, 48, 48);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_PARAM, video_cb, 8, 8);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_PARAM, video_ctx, 16, 16);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_PARAM, audio_cb, 24, 24);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_PARAM, audio_ctx, 32, 32);
ZR_ASSERT_OFFSET(ZRAPI_CAPTURE_PARAM, capture_flag, 40, 40);
static_assert(ZRCROSSAPI_CAPTURE_PARAM_SIZE == offsetof(ZRAPI_CAPTURE_PARAM, capture_flag),
              "the client library's begin-capture record stops before capture_flag");

ZR_ASSERT_SIZE(ZRAPI_SEND_PARAM, 40, 32);
ZR_ASSERT_OFFSET(ZRAPI_SEND_PARAM, ctx, 8, 4);
ZR_ASSERT_OFFSET(ZRAPI_SEND_PARAM, video_standard, 16, 8);
ZR_ASSERT_OFFSET(ZRAPI_SEND_PARAM, fourcc, 20, 12);
ZR_ASSERT_OFFSET(ZRAPI_SEND_PARAM, video_sample_bits, 24, 16);
ZR_ASSERT_OFFSET(ZRAPI_SEND_PARAM, reserved, 28, 20);
ZR_ASSERT_OFFSET(ZRAPI_SEND_PARAM, client_pid, 32, 24);
ZR_ASSERT_OFFSET(ZRAPI_SEND_PARAM, use_share_mem, 36, 28);
static_assert(ZRCROSSAPI_SEND_PARAM_SIZE == (ZR_IS_64BIT ? offsetof(ZRAPI_SEND_PARAM, client_pid)
                                                         : offsetof(ZRAPI_SEND_PARAM, reserved)),
              "the client library's begin-send record: 32 bytes in 64-bit, 20 in 32-bit code");

ZR_ASSERT_SIZE(ZRAPI_SEND_DATA, 72, 52);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, audio_len, 8, 8);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, audio, 16, 16);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, audio_bits, 32, 24);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, audio_khz, 33, 25);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, audio_channels, 34, 26);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, video_buf_size, 40, 28);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, video_len, 44, 32);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, video, 48, 36);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, video_standard, 56, 40);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, fourcc, 60, 44);
ZR_ASSERT_OFFSET(ZRAPI_SEND_DATA, video_sample_bits, 64, 48);
static_assert(ZRAPI_SEND_DATA_SIZE == sizeof(ZRAPI_SEND_DATA), "set-data record size");

ZR_ASSERT_OFFSET(ZRAPI_DEBUG_INFO, log_level, 540, 540);
ZR_ASSERT_OFFSET(ZRAPI_DEBUG_INFO, capture_log, 544, 544);
ZR_ASSERT_OFFSET(ZRAPI_DEBUG_INFO, send_log, 1104, 1104);
