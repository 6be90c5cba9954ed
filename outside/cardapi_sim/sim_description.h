// The description file of the simulated cards (format in simcard.h), read into card records.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "outside/cardapi_sim/sim_signal.h"

enum { SIM_MODEL_CHARS = 64 };

struct SIM_CARD_DESC {
    ZRAPI_CARD_INFO info;                     // the record as the device table carries it
    SIM_SIGNAL signals[ZRAPI_MAX_PORTS];      // input signal of each port at start
    wchar_t model[SIM_MODEL_CHARS];           // display name of the card type
    bool present;                             // in the card set at start
};

struct SIM_DESCRIPTION {
    int card_count;
    SIM_CARD_DESC cards[ZRAPI_MAX_CARDS];
    int32_t log_level;
    uint32_t capture_log;
    uint32_t send_log;
    uint32_t send_bench;            // 1: sends take every block at once and record no checksums
    uint32_t flash_time_percent;    // a flash erase takes the model's erase time scaled by this
    wchar_t log_file[MAX_PATH];     // as written; empty = the default
    wchar_t send_record[MAX_PATH];  // as written; empty = the default
};

struct SIM_PARSE_ERROR {
    int line;        // 1-based line at fault
    char text[160];  // what is wrong with it
};

// Parses the whole file text (UTF-8, LF or CRLF). On failure *error names the line at fault.
bool ParseDescription(const char* text, SIM_DESCRIPTION* out, SIM_PARSE_ERROR* error);
// A device interface path of the cards' class: it ends in the braced SIMCARD_INTERFACE_CLASS,
// in any case.
bool IsCardClassPath(const wchar_t* path);
