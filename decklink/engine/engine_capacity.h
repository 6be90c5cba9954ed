// What the output engine holds for a host: the depth of its queues. Hosts keep up to 60 frames
// scheduled ahead at any rate the card sends (2.5 s at 23.98) and the audio of the same span, in
// buffers of any size from 256 sample frames up. A queued frame is the host's own, held by
// reference, so the depth costs the engine no picture memory.
#pragma once

#include <cstdint>

// Items for the host's frames: 60 queued ahead, and the ones on their way through the sender,
// on the card and waiting for their completion to be reported while the host schedules the next.
const int kVideoPoolItems = 72;

// Sample frames of 48 kHz audio the queue holds: 4 s, the audio of 60 frames at the slowest rate
// with room for a host that writes its audio ahead of its video.
const uint32_t kAudioQueueSampleFrames = 4 * 48000;

// The smallest host buffer that fills the audio queue to its capacity: the queue has this many
// buffers' worth of items.
const uint32_t kAudioQueueSmallestBuffer = 256;
