// IOutputPort: what an output engine needs of the port it serves: the port's own interfaces,
// its card, the modes the card sends, the port's busy state and a sink for each send.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DeckLinkAPI.h"
#include "cardapi/zrapi_records.h"

class ICardSink;

class IOutputPort {
public:
    // IDeckLink and the attribute interfaces, as the port answers them.
    virtual HRESULT QueryPort(REFIID riid, void** ppv) = 0;
    // Opens the port's card once for all its outputs; false when it cannot be opened.
    virtual bool OpenCard() = 0;
    // The video standard of mode when the port's card sends it, else 0.
    virtual uint32_t SendStandard(BMDDisplayMode mode) = 0;
    // A new display-mode object of mode with one reference, or NULL for a mode outside the map.
    virtual IDeckLinkDisplayMode* NewDisplayMode(BMDDisplayMode mode) = 0;
    // A new iterator over the modes the port's card sends.
    virtual HRESULT NewDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
    // The card side of the output's sends, for the output's life; NULL without memory.
    virtual ICardSink* NewCardSink() = 0;
    // An output of the port began or ended a send; the port is busy while any one sends.
    virtual void SendStarted() = 0;
    virtual void SendStopped() = 0;

protected:
    ~IOutputPort() = default;
};
