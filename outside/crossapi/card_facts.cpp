/*
 * Answers questions about a card from its record and a fixed model table, without a started
 * library or a request to the service. Both send queries first require a port with send
 * capabilities.
 */
#include "outside/crossapi/card_facts.h"

#include <algorithm>

#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_caps.h"

namespace {

struct MODEL {
    uint32_t card_type;
    const wchar_t* name;
};

const MODEL kModels[] = {
    {6, L"QuorinCard Q3"},
    {0x402, L"QuorinCard Q4 UHD"},
};

bool HasSendPort(const ZRAPI_CARD_INFO& card) {
    // The count comes with the record, so it is capped to keep the scan inside the ports array.
    uint32_t ports = std::min<uint32_t>(card.port_count, ZRAPI_MAX_PORTS);
    return std::any_of(card.ports, card.ports + ports, [](const ZRAPI_PORT_INFO& p) { return p.send_caps != 0; });
}

}  // namespace

const ZR_WCHAR* CardModelName(uint32_t card_type) {
    for (const MODEL& m : kModels) {
        if (m.card_type == card_type) return m.name;
    }
    return SIMCARD_UNKNOWN_MODEL;
}

uint32_t CardSendStandards(const ZRAPI_CARD_INFO& card, uint32_t* ids, uint32_t capacity) {
    if (!HasSendPort(card)) return 0;
    uint32_t count = 0;
    for (uint32_t id = 1; id <= VIDEO_STANDARD_BROADCAST_LAST; ++id) {
        if (!SimCardCanSendStandard(card, id)) continue;
        // Counting goes on past capacity: with 5 sendable standards and room for 2, two ids are
        // written and 5 is returned.
        if (ids && count < capacity) ids[count] = id;
        ++count;
    }
    return count;
}

bool CardCanSend(const ZRAPI_CARD_INFO& card, uint32_t video_standard) {
    return HasSendPort(card) && SimCardCanSendStandard(card, video_standard);
}
