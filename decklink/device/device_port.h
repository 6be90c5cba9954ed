// CZRDeviceBasePort: one card port presented to hosts as a DeckLink device. Its query makes a
// new object for every sub-interface (iterator, output engine, configuration, attributes,
// status, notification), each keeping a plain pointer back to it; the port itself lives from
// the global initialisation to the module's teardown.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DeckLinkAPI.h"
#include "cardapi/zrcrossapi.h"
#include "decklink/engine/output_port.h"

// Bits 0-7 the port index, 8-15 the card index, 16-31 the PCI subsystem identifier: the four
// hexadecimal digits after "&subsys_" in the lower-cased device path (0 without one).
int32_t MakePersistentId(const wchar_t* device_path, int card_index, int port_index);

class CZRDeviceBasePort : public IDeckLink, public IOutputPort {
public:
    CZRDeviceBasePort(int card_index, int port_index);
    CZRDeviceBasePort(const CZRDeviceBasePort&) = delete;
    CZRDeviceBasePort& operator=(const CZRDeviceBasePort&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetModelName(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetDisplayName(BSTR* name) override;

    // The module's own reference, dropped at its teardown.
    void ReleaseModuleReference();
    // True when hosts are shown the port: the service serves it as a send port (bit 0 of
    // send_caps set, no capture capability) and it answers the output interfaces.
    bool IsListed() const;
    // The next listed device object after this one, in card and port order; NULL at the end.
    CZRDeviceBasePort* NextListedPort() const;
    ZRAPI_HANDLE CardHandle();
    int32_t GetPersistentId() const;
    int GetCardIndex() const { return m_nCardIndex; }
    int GetPortIndex() const { return m_nPortIndex; }
    const ZRAPI_CARD_INFO* CardInfo() const { return m_pCardInfo; }
    const ZRAPI_PORT_INFO* PortInfo() const { return m_pPortInfo; }
    // True while any output of the port sends.
    bool IsBusy() const;

    // What the port's output engines need of it.
    HRESULT QueryPort(REFIID riid, void** ppv) override { return QueryInterface(riid, ppv); }
    // Opens the card once for all outputs of the port.
    bool OpenCard() override;
    uint32_t SendStandard(BMDDisplayMode mode) override;
    IDeckLinkDisplayMode* NewDisplayMode(BMDDisplayMode mode) override;
    HRESULT NewDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override;
    ICardSink* NewCardSink() override;
    void SendStarted() override;
    void SendStopped() override;

private:
    virtual ~CZRDeviceBasePort();
    HRESULT NameText(BSTR* name, const wchar_t* what);

    CRITICAL_SECTION m_cs;  // guards the card handle's opening
    int m_nCardIndex;
    int m_nPortIndex;
    const ZRAPI_CARD_INFO* m_pCardInfo;
    const ZRAPI_PORT_INFO* m_pPortInfo;
    ZRAPI_HANDLE m_hCard;
    volatile LONG m_nSending;  // output engines of the port that are sending
    volatile LONG m_nRef;
};

// The first listed device object of the port table, from (card 0, port 0).
CZRDeviceBasePort* FirstListedPort();
