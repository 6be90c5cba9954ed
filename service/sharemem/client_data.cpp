/*
 * Turns client-filled shared blocks into small structures that hold clipped lengths and pointers
 * into the block. Only the lengths are copied, so the payload behind the pointers can still change
 * while it is used.
 */
#include "service/sharemem/client_data.h"

namespace {

uint32_t Clip(uint32_t value, uint32_t most) { return value < most ? value : most; }

}  // namespace

PORT_CONTROL_REQUEST ReadPortControl(PORT_SHARE_INFO* block) {
    const volatile PORT_CONTROL_BLOCK* control = &block->control;
    PORT_CONTROL_REQUEST request;
    request.control_id = control->control_id;
    // Clip takes its argument by value, so the compared length is the one stored, even if the
    // client rewrites the field meanwhile. A written 5000 becomes 2048.
    request.data_size = Clip(control->data_size, PORT_CONTROL_DATA_MAX);
    request.data = block->control.data;
    return request;
}

WRITE_DATA_FRAME ReadWriteDataFrame(void* block, const WRITE_DATA_LAYOUT& layout, uint32_t frame_size) {
    uint8_t* bytes = static_cast<uint8_t*>(block);
    const volatile WRITE_DATA_HEADER* header = static_cast<const volatile WRITE_DATA_HEADER*>(block);
    WRITE_DATA_FRAME frame;
    frame.video = bytes + WriteDataVideoOffset();
    frame.video_len = Clip(frame_size, layout.video_area_size);
    for (int i = 0; i < 2; ++i) {
        frame.audio[i] = bytes + WriteDataAudioOffset(layout, i);
        frame.audio_len[i] = Clip(header->audio_len[i], layout.audio_buf_size);
    }
    return frame;
}
