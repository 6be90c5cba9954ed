// What the output engine holds for a host: the depth of its queues and the memory their pictures
// may take. Hosts keep up to 60 frames scheduled ahead at any rate the card sends (2.5 s at
// 23.98) and the audio of the same span, in buffers of any size from 256 sample frames up.
#pragma once

#include <cstdint>

// Video pool items: 60 frames queued ahead, and the items on their way through the sender, the
// sent list and the preview while the host schedules the next ones.
const int kVideoPoolItems = 72;

// Sample frames of 48 kHz audio the queue holds: 4 s, the audio of 60 frames at the slowest rate
// with room for a host that writes its audio ahead of its video.
const uint32_t kAudioQueueSampleFrames = 4 * 48000;

// The smallest host buffer that fills the audio queue to its capacity: the queue has this many
// buffers' worth of items.
const uint32_t kAudioQueueSmallestBuffer = 256;

// Bytes of pictures the video pool's items may hold at once. A 32-bit host's 2 GB of address
// space also holds its own frames, so there a pool that would pass 768 MB (46 pictures at 2160
// lines) refuses the next frame rather than leave the host nothing to allocate.
const int64_t kVideoPoolPictureBytes = sizeof(void*) == 4 ? int64_t(768) << 20 : INT64_MAX;
