// The output engine's modes and states, which call is allowed in which mode, and what the
// calls ask of the state and mode.
#pragma once

#include <cstdint>

enum ENGINE_MODE : int32_t {
    MODE_NONE = 0,
    MODE_SYNCHRONOUS = 1,
    MODE_SCHEDULED = 2,
};

enum ENGINE_STATE : int32_t {
    STATE_IDLE = 0,
    STATE_FAILED = 1,  // the last begin of a send failed
    STATE_STOPPING = 2,
    STATE_RUNNING = 3,
};

// The calls whose mode decides whether they are allowed.
enum ENGINE_CALL {
    CALL_DISPLAY_SYNC,      // DisplayVideoFrameSync
    CALL_WRITE_AUDIO_SYNC,  // WriteAudioSamplesSync, idle with video off
    CALL_SCHEDULE,          // ScheduleVideoFrame, ScheduleAudioSamples
    CALL_BEGIN_PREROLL,     // BeginAudioPreroll, idle
    CALL_START_PLAYBACK,    // StartScheduledPlayback
    ENGINE_CALL_COUNT
};

// True when call is allowed in mode, with the mode it leaves in after; false when the call
// belongs to the other mode (the caller answers E_FAIL).
bool ModeAfterCall(ENGINE_CALL call, ENGINE_MODE mode, ENGINE_MODE* after);

// The questions the engine's calls ask of its state and mode.
enum ENGINE_CHECK {
    CHECK_SENDING,            // a send has begun and not ended: running or stopping
    CHECK_PLAYING_SCHEDULED,  // scheduled playback runs
    ENGINE_CHECK_COUNT
};

// True when check holds in state and mode.
bool StateHolds(ENGINE_CHECK check, ENGINE_STATE state, ENGINE_MODE mode);
