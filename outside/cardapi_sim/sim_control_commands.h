// The commands of the control channel (simcard_control.h) over the card table: each checks
// its words and acts in one step of the table. CSimControlServer carries them.
#pragma once

#include <cstdint>

#include "outside/cardapi_sim/sim_callbacks.h"
#include "outside/cardapi_sim/sim_card_table.h"
#include "outside/cardapi_sim/sim_logger.h"
#include "outside/cardapi_sim/sim_text.h"

class CSimControlCommands {
public:
    CSimControlCommands(CSimCardTable* cards, CSimCallbacks* callbacks, CSimLogger* logger)
        : m_pCards(cards), m_pCallbacks(callbacks), m_pLogger(logger) {}
    CSimControlCommands(const CSimControlCommands&) = delete;
    CSimControlCommands& operator=(const CSimControlCommands&) = delete;

    // One command line for card index card; its card result code, and the reply text.
    int Run(int card, const char* command, char* reply, uint32_t size);
    // CSimControlServer's handler, with ctx this object.
    static int Handler(void* ctx, int card, const char* command, char* reply, uint32_t size);

private:
    int Signal(int card, const WORDS_t& words, char* reply, uint32_t size);
    int Presence(int card, const WORDS_t& words, char* reply, uint32_t size);
    int Fail(int card, const WORDS_t& words, char* reply, uint32_t size);
    int Hold(int card, const WORDS_t& words, char* reply, uint32_t size);
    int Status(int card, const WORDS_t& words, char* reply, uint32_t size);

    CSimCardTable* const m_pCards;
    CSimCallbacks* const m_pCallbacks;
    CSimLogger* const m_pLogger;
};
