// Where a capture or a send runs, and what it reports to.
#pragma once

#include <windows.h>

#include <cstdint>

#include "outside/cardapi_sim/sim_logger.h"
#include "outside/cardapi_sim/sim_workers.h"

struct SIM_STREAM_PLACE {
    int card;              // index of the card in the description
    uint32_t port;
    GUID serial;           // names the stream's shared objects
    CSimWorkers* workers;
    CSimLogger* logger;
};

// Frames a stream may fall behind before it gives them up and goes on from now (a second's
// worth, at least 8).
inline uint64_t MaxFramesBehind(uint32_t rate_num, uint32_t rate_den) {
    uint64_t second = (uint64_t(rate_num) + rate_den - 1) / rate_den;
    return second < 8 ? 8 : second;
}
