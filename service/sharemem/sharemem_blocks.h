// The layouts of the service's shared blocks: the device table, the per-port block and the
// header of a send port's write-data block. Packed as asserted, the same in both builds.
#pragma once

#include <cstdint>

#include "cardapi/layout_check.h"
#include "cardapi/zrapi_records.h"

// "Global\QUORINCARD_SYS_DEVICE_SHAREMEM": the card API's device table as it fills it.
typedef ZRAPI_DEVICE_INFO SYS_DEVICE_TABLE;

enum : uint32_t {
    SHARE_BLOCK_ALIGN = 1024,
    SYS_DEVICE_TABLE_MAPPING_SIZE = 19456,
    PORT_SHARE_INFO_MAPPING_SIZE = 3072,
    PORT_CONTROL_DATA_MAX = 2048,
    WRITE_DATA_HEADER_SIZE = 24,
};

#pragma pack(push, 1)

// Written by the client before set control and get control.
struct PORT_CONTROL_BLOCK {
    uint32_t control_id;
    uint32_t data_size;                  // at most PORT_CONTROL_DATA_MAX
    uint8_t data[PORT_CONTROL_DATA_MAX]; // the client's for set control, the card API's for get control
};

// "Global\QUORINCARD_CROSS_PORT_SHAREMEM_<card>_<port>"; a new mapping is all zero.
struct PORT_SHARE_INFO {
    ZRAPI_AUDIO_INFO media_extra;  // service, at get media info
    ZRAPI_VIDEO_INFO media_info;   // service, at get media info
    uint32_t port_param0;          // service, when the port server opens
    uint32_t port_param1;
    PORT_CONTROL_BLOCK control;
};

#pragma pack(pop)

// Front of "Global\QUORINCARD_CROSS_PORT_WRITE_DATA_MEM_<card>_<port>"; the video area follows
// it, then the two audio buffers (see write_data_layout.h).
struct WRITE_DATA_HEADER {
    uint32_t block_size;       // service, when the block is made: the mapping's size
    uint32_t video_area_size;  // service, when the block is made
    uint32_t frame_size;       // service, at every successful begin send
    uint32_t audio_buf_size;   // service, when the block is made: bytes in each audio buffer
    uint32_t audio_len[2];     // client, before each set data
};

constexpr uint32_t RoundUpToBlock(uint32_t n) { return (n + SHARE_BLOCK_ALIGN - 1) / SHARE_BLOCK_ALIGN * SHARE_BLOCK_ALIGN; }

static_assert(SYS_DEVICE_TABLE_MAPPING_SIZE == RoundUpToBlock(sizeof(SYS_DEVICE_TABLE)), "device table mapping");
static_assert(PORT_SHARE_INFO_MAPPING_SIZE == RoundUpToBlock(sizeof(PORT_SHARE_INFO)), "port block mapping");

ZR_ASSERT_SIZE(SYS_DEVICE_TABLE, 18756, 18756);
ZR_ASSERT_SIZE(PORT_CONTROL_BLOCK, 2056, 2056);
ZR_ASSERT_SIZE(PORT_SHARE_INFO, 2155, 2155);
ZR_ASSERT_OFFSET(PORT_SHARE_INFO, media_info, 3, 3);
ZR_ASSERT_OFFSET(PORT_SHARE_INFO, port_param0, 91, 91);
ZR_ASSERT_OFFSET(PORT_SHARE_INFO, port_param1, 95, 95);
ZR_ASSERT_OFFSET(PORT_SHARE_INFO, control.control_id, 99, 99);
ZR_ASSERT_OFFSET(PORT_SHARE_INFO, control.data_size, 103, 103);
ZR_ASSERT_OFFSET(PORT_SHARE_INFO, control.data, 107, 107);
ZR_ASSERT_SIZE(WRITE_DATA_HEADER, 24, 24);
ZR_ASSERT_OFFSET(WRITE_DATA_HEADER, frame_size, 8, 8);
ZR_ASSERT_OFFSET(WRITE_DATA_HEADER, audio_buf_size, 12, 12);
ZR_ASSERT_OFFSET(WRITE_DATA_HEADER, audio_len, 16, 16);
static_assert(sizeof(WRITE_DATA_HEADER) == WRITE_DATA_HEADER_SIZE, "write-data header");
