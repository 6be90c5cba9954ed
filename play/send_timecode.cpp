/*
 * Turns a frame number into hours, minutes, seconds and frames, and carries them through one
 * message parameter to the label's text.
 */
#include "play/send_timecode.h"

#include <cwchar>

#include "common/mediahelpers.h"

SEND_TIMECODE SEND_TIMECODE::OfFrame(uint64_t frame, double fps) {
    SEND_TIMECODE tc = {};
    FramesToTimecode(frame, &tc.hours, &tc.minutes, &tc.seconds, &tc.frames, fps);
    return tc;
}

// 01:02:03:04 becomes 0x01020304; the masks keep an oversized field from spilling into its
// neighbour.
LPARAM SEND_TIMECODE::Pack() const {
    return LPARAM(uint32_t(hours & 0xFF) << 24 | uint32_t(minutes & 0xFF) << 16 | uint32_t(seconds & 0xFF) << 8 |
                  uint32_t(frames & 0xFF));
}

SEND_TIMECODE SEND_TIMECODE::Unpack(LPARAM packed) {
    const uint32_t v = uint32_t(packed);
    return SEND_TIMECODE{int(v >> 24 & 0xFF), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
}

void SEND_TIMECODE::Format(wchar_t (&text)[SEND_TIMECODE_CHARS]) const {
    swprintf(text, SEND_TIMECODE_CHARS, L"%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
}
