// What a simulated card can send. The same rule serves the library's begin send and a client
// library's list of sendable standards, so both always agree.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "common/videostandards.h"

// The broadcast standards from 1 up to the card's last (GetLastSendStandard); every one of
// them has a frame rate.
inline bool SimCardCanSendStandard(const ZRAPI_CARD_INFO& card, uint32_t standard) {
    return standard >= 1 && standard <= uint32_t(GetLastSendStandard(card.card_type));
}

// 8 bits on every send port; 10 bits only where the port's flags say so.
inline bool SimCardPortCanSendBits(const ZRAPI_PORT_INFO& port, uint32_t bits) {
    return bits == 8 || (bits == 10 && (port.flags & ZRAPI_PORT_FLAG_SEND_10BIT) != 0);
}
