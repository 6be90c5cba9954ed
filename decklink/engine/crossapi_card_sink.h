// CCrossApiCardSink_t: the card side of an output engine through the client library, on the
// card the port opened and the port's index. The engine's only caller of ZRCrossApi_*.
#pragma once

#include "decklink/engine/card_sink.h"

class CCrossApiCardSink_t : public ICardSink {
public:
    CCrossApiCardSink_t(ZRAPI_HANDLE card, int port_index) : m_hCard(card), m_nPortIndex(port_index) {}
    ~CCrossApiCardSink_t() override { End(); }

    int32_t Begin(const FRAME_LAYOUT& layout, HANDLE request) override;
    int32_t SetData(const ZRAPI_SEND_DATA& block) override;
    void End() override;
    // The performance counter, which the card's blocks are paced against.
    int64_t ClockNow(BMDTimeScale scale) override;

private:
    static void ZRAPI_CALL NeedDataCB(uint32_t* event, void* ctx);

    const ZRAPI_HANDLE m_hCard;
    const int m_nPortIndex;
    ZRAPI_HANDLE m_hSend = nullptr;
    HANDLE m_hRequest = nullptr;
};
