#include "decklink/engine/engine_state.h"

namespace {

// MODE_REFUSED: the call is refused in that mode.
const int32_t MODE_REFUSED = -1;

// The mode each call leaves, by the mode it finds: none, synchronous, scheduled.
const int32_t kModeAfter[ENGINE_CALL_COUNT][3] = {
    /* CALL_DISPLAY_SYNC     */ {MODE_SYNCHRONOUS, MODE_SYNCHRONOUS, MODE_REFUSED},
    /* CALL_WRITE_AUDIO_SYNC */ {MODE_SYNCHRONOUS, MODE_SYNCHRONOUS, MODE_REFUSED},
    /* CALL_SCHEDULE         */ {MODE_NONE, MODE_REFUSED, MODE_SCHEDULED},
    /* CALL_BEGIN_PREROLL    */ {MODE_SCHEDULED, MODE_REFUSED, MODE_SCHEDULED},
    /* CALL_START_PLAYBACK   */ {MODE_SCHEDULED, MODE_REFUSED, MODE_SCHEDULED},
};

// The states in which each check holds, and the mode it needs (MODE_ANY: any).
const int32_t MODE_ANY = -1;
struct CHECK_ROW {
    bool in_state[4];  // idle, failed, stopping, running
    int32_t mode;
};
const CHECK_ROW kChecks[ENGINE_CHECK_COUNT] = {
    /* CHECK_SENDING           */ {{false, false, true, true}, MODE_ANY},
    /* CHECK_PLAYING_SCHEDULED */ {{false, false, false, true}, MODE_SCHEDULED},
};

}  // namespace

bool ModeAfterCall(ENGINE_CALL call, ENGINE_MODE mode, ENGINE_MODE* after) {
    if (call < 0 || call >= ENGINE_CALL_COUNT || mode < MODE_NONE || mode > MODE_SCHEDULED) return false;
    int32_t next = kModeAfter[call][mode];
    if (next == MODE_REFUSED) return false;
    *after = ENGINE_MODE(next);
    return true;
}

bool StateHolds(ENGINE_CHECK check, ENGINE_STATE state, ENGINE_MODE mode) {
    if (check < 0 || check >= ENGINE_CHECK_COUNT || state < STATE_IDLE || state > STATE_RUNNING) return false;
    const CHECK_ROW& row = kChecks[check];
    return row.in_state[state] && (row.mode == MODE_ANY || row.mode == mode);
}
