/*
 * Answers interface queries through QueryFromIds, with the ancillary interface as the one
 * identifier listed.
 */
#include "decklink/engine/frame_ancillary.h"

HRESULT STDMETHODCALLTYPE CZRVideoFrameAncillary::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkVideoFrameAncillary};
    return QueryFromIds(riid, ppv, this, kIds);
}
