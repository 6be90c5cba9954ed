// The size of a send port's write-data block and where its parts lie. A block is made for the
// largest frame its card can send (GetLastSendStandard of common/videostandards.h) at
// the port's depth; each of its two audio buffers holds one 16-bit channel of the longest
// frame of audio among the standards whose frame fits the video area.
#pragma once

#include <cstdint>

#include "service/sharemem/sharemem_blocks.h"

struct WRITE_DATA_LAYOUT {
    uint32_t block_size;       // the mapping: header, video area and audio buffers, a multiple of 1,024
    uint32_t video_area_size;  // block_bytes of the frame layout the block is made for
    uint32_t audio_buf_size;   // bytes of each audio buffer
};

WRITE_DATA_LAYOUT GetWriteDataLayout(uint32_t card_type, uint32_t port_flags);

inline uint32_t WriteDataVideoOffset() { return WRITE_DATA_HEADER_SIZE; }
inline uint32_t WriteDataAudioOffset(const WRITE_DATA_LAYOUT& layout, int buffer) {
    return WRITE_DATA_HEADER_SIZE + layout.video_area_size + uint32_t(buffer) * layout.audio_buf_size;
}
// Where the second audio buffer ends, summed in 64 bits: sizes read from a block that another
// process may have written must not wrap.
inline uint64_t WriteDataEnd(const WRITE_DATA_LAYOUT& layout) {
    return uint64_t(WRITE_DATA_HEADER_SIZE) + layout.video_area_size + 2 * uint64_t(layout.audio_buf_size);
}

// Writes the header fields that the service sets when it makes the block.
void InitWriteDataHeader(void* block, const WRITE_DATA_LAYOUT& layout);
