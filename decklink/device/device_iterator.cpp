/*
 * Hands out the listed ports one by one, moving a single pointer forward until it is NULL. There
 * is no way back to the start, so a new walk needs a new iterator.
 */
#include "decklink/device/device_iterator.h"

#include "decklink/device/api_information.h"
#include "decklink/device/device_port.h"
#include "decklink/module/global_state.h"

HRESULT CZRDeviceIterator::CreateInstance(REFIID riid, void** ppv) {
    return CreateAndQuery<CZRDeviceIterator>(riid, ppv, FirstListedPort());
}

CZRDeviceIterator::CZRDeviceIterator(CZRDeviceBasePort* start) : m_pCurrent(start) {
    if (m_pCurrent && !m_pCurrent->IsListed()) m_pCurrent = m_pCurrent->NextListedPort();
}

HRESULT STDMETHODCALLTYPE CZRDeviceIterator::QueryInterface(REFIID riid, void** ppv) {
    // This interface is answered by an object of another class, as the iterator does not implement
    // it.
    if (ppv && IsEqualIID(riid, IID_IDeckLinkAPIInformation))
        return HandOut<CZRDeviceAPIInformation, IDeckLinkAPIInformation>(ppv);
    static const IID* const kIds[] = {&IID_IDeckLinkIterator};
    return QueryFromIds(riid, ppv, this, kIds);
}

HRESULT STDMETHODCALLTYPE CZRDeviceIterator::Next(IDeckLink** device) {
    if (!device) return E_POINTER;
    if (!m_pCurrent) return S_FALSE;
    // The reference is for the caller, who must release it.
    m_pCurrent->AddRef();
    *device = m_pCurrent;
    m_pCurrent = m_pCurrent->NextListedPort();
    return S_OK;
}
