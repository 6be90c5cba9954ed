/*
 * Creates the conversion object and answers interface queries from a one-entry id list, both
 * through shared COM helpers.
 */
#include "decklink/engine/video_conversion.h"

HRESULT CZRVideoConversion::CreateInstance(REFIID riid, void** ppv) {
    return CreateAndQuery<CZRVideoConversion>(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CZRVideoConversion::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkVideoConversion};
    return QueryFromIds(riid, ppv, this, kIds);
}
