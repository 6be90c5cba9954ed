#include "service/sharemem/write_data_layout.h"

#include <cstring>

#include "common/videostandards.h"
#include "service/videostandard.h"

namespace {

// One 16-bit channel of the most audio samples that one frame of any standard carries whose
// frame fits in video_area at this depth (the lowest frame rates give the most).
uint32_t LargestAudioFrameBytes(int bits, int32_t video_area) {
    int32_t most = 0;
    for (int id = 1; id <= VIDEO_STANDARD_BROADCAST_LAST; ++id) {
        FRAME_LAYOUT frame;
        FillFrameLayout(&frame, id, bits);
        if (frame.frame_bytes <= video_area && frame.audio_samples > most) most = frame.audio_samples;
    }
    return uint32_t(most) * 2;
}

}  // namespace

WRITE_DATA_LAYOUT GetWriteDataLayout(uint32_t card_type, uint32_t port_flags) {
    int bits = (port_flags & ZRAPI_PORT_FLAG_SEND_10BIT) != 0 ? 10 : 8;
    FRAME_LAYOUT frame;
    // The video area holds a frame of the largest standard the card sends.
    FillFrameLayout(&frame, GetLastSendStandard(card_type), bits);
    WRITE_DATA_LAYOUT layout;
    layout.video_area_size = uint32_t(frame.block_bytes);
    layout.audio_buf_size = LargestAudioFrameBytes(bits, frame.block_bytes);
    layout.block_size = RoundUpToBlock(uint32_t(WriteDataEnd(layout)));  // tens of MiB at most
    return layout;
}

void InitWriteDataHeader(void* block, const WRITE_DATA_LAYOUT& layout) {
    WRITE_DATA_HEADER header;
    memcpy(&header, block, sizeof(header));
    header.block_size = layout.block_size;
    header.video_area_size = layout.video_area_size;
    header.audio_buf_size = layout.audio_buf_size;
    memcpy(block, &header, sizeof(header));
}
