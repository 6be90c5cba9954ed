// The test host's use of an output engine up to the queue of scheduled frames.
#pragma once

// dlk_host engine: on the first listed device, two outputs enable video, frames are created
// and scheduled into the pool until it is full, modes are changed and video is disabled; one
// line per call with its result. Last, the steps of a 1080p60 output's hardware reference clock.
int Engine();
