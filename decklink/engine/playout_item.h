// PLAYOUT_ITEM: one scheduled host frame on its way through the output engine, and the states it
// passes. A host frame is held by reference from its schedule until its completion has been
// reported; the engine reads its picture when the frame is sent.
//
// The life of an item: free -> queued (scheduled) -> sending (picked for a block) -> on the card
// (sent) -> completed (replaced by the next one sent, or flushed) -> free (reported to the host).
// Besides: queued -> completed (passed over as late, or flushed); sending -> completed (the send
// failed, or the sender stopped holding it); on the card -> sending (taken back to copy its
// picture for a repeat). Every change goes through CPlayoutCore_t, which refuses what the table
// forbids.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"

class CZRMutableVideoFrame;

enum ITEM_STATE : int32_t {
    ITEM_FREE,
    ITEM_QUEUED,     // waiting for its block, in display order
    ITEM_SENDING,    // in the sender's hands
    ITEM_ON_CARD,    // the picture the card shows now; the last one sent
    ITEM_COMPLETED,  // waiting for the callback pump to report it
    ITEM_STATE_COUNT
};

// True when an item may go from `from` to `to`.
bool IsLegalMove(ITEM_STATE from, ITEM_STATE to);
const char* ItemStateName(ITEM_STATE state);

struct PLAYOUT_ITEM {
    ITEM_STATE state;
    IDeckLinkVideoFrame* frame;  // the host's frame, one reference held, from queued to free
    int64_t start_ms;            // display interval
    int64_t end_ms;
    int64_t send_ms;  // stream time of the block that carried it
    uint64_t order;   // its place among the frames queued, which its completion keeps
    BMDOutputFrameCompletionResult result;
    // The engine's conversion of its picture when it could not be sent from the host's bytes.
    CZRMutableVideoFrame* picture;
    bool preview;  // the newest shown: its picture may be previewed
};
