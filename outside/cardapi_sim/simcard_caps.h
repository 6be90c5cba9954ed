// What a simulated card can send. The same rule serves the library's begin send and a client
// library's list of sendable standards, so both always agree.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"

// Broadcast standards 1 to 38 (up to "1080P 60 DCI"); cards of type 1,024 or more also send
// the 2160-line standards up to 54 ("2160P 60 DCI"). Every one of them has a frame rate.
inline uint32_t SimCardLastSendStandard(const ZRAPI_CARD_INFO& card) {
    return int32_t(card.card_type) >= 1024 ? 54u : 38u;
}

inline bool SimCardCanSendStandard(const ZRAPI_CARD_INFO& card, uint32_t standard) {
    return standard >= 1 && standard <= SimCardLastSendStandard(card);
}

// 8 bits on every send port; 10 bits only where the port's flags say so.
inline bool SimCardPortCanSendBits(const ZRAPI_PORT_INFO& port, uint32_t bits) {
    return bits == 8 || (bits == 10 && (port.flags & ZRAPI_PORT_FLAG_SEND_10BIT) != 0);
}
