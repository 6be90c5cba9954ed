/*
 * Checks state changes against a table and names states for the log; both lookups test the range
 * first, so a stray value is refused or called "unknown" instead of indexing outside an array.
 */
#include "decklink/engine/playout_item.h"

namespace {

// kLegal[from][to]
const bool kLegal[ITEM_STATE_COUNT][ITEM_STATE_COUNT] = {
    //              free   queued sending on_card completed
    /* free      */ {false, true, false, false, false},
    /* queued    */ {false, false, true, false, true},
    /* sending   */ {false, false, false, true, true},
    /* on_card   */ {false, false, true, false, true},
    /* completed */ {true, false, false, false, false},
};

// In the order of ITEM_STATE, like the rows and columns of kLegal.
const char* const kNames[ITEM_STATE_COUNT] = {"free", "queued", "sending", "on the card", "completed"};

bool Known(ITEM_STATE state) { return state >= ITEM_FREE && state < ITEM_STATE_COUNT; }

}  // namespace

bool IsLegalMove(ITEM_STATE from, ITEM_STATE to) { return Known(from) && Known(to) && kLegal[from][to]; }

const char* ItemStateName(ITEM_STATE state) { return Known(state) ? kNames[state] : "unknown"; }
