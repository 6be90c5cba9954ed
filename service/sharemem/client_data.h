// What the service reads of the data that clients leave in the shared blocks before a request:
// each client-written length is read once and clipped to the block, so that the card API never
// reads or writes past it. Sizes come from the service's own knowledge of the block, never from
// fields a client can overwrite.
#pragma once

#include <cstdint>

#include "service/sharemem/sharemem_blocks.h"
#include "service/sharemem/write_data_layout.h"

struct PORT_CONTROL_REQUEST {
    uint32_t control_id;
    uint32_t data_size;  // at most PORT_CONTROL_DATA_MAX
    uint8_t* data;       // in the block
};

PORT_CONTROL_REQUEST ReadPortControl(PORT_SHARE_INFO* block);

struct WRITE_DATA_FRAME {
    uint8_t* video;         // in the block
    uint32_t video_len;     // frame_size, at most the video area
    uint8_t* audio[2];      // in the block
    uint32_t audio_len[2];  // as the client wrote them, at most audio_buf_size
};

// The frame in a block made with `layout`; frame_size is the one the service set at begin send.
WRITE_DATA_FRAME ReadWriteDataFrame(void* block, const WRITE_DATA_LAYOUT& layout, uint32_t frame_size);
