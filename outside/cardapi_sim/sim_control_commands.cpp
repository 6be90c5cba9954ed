/*
 * Parses one text command, applies it to the card table and writes a readable reply beside the
 * result code. Run splits the line into words and picks the method by the first word; Handler is
 * the static entry that leads to it. Arguments are checked before the table is touched, and what
 * depends on the card's current state is checked inside the locked step. A reply that does not fit
 * is cut short without changing the result code.
 */
#include "outside/cardapi_sim/sim_control_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cardapi/zrresult.h"
#include "outside/cardapi_sim/sim_capture.h"
#include "outside/cardapi_sim/sim_send.h"
#include "outside/cardapi_sim/sim_signal.h"

namespace {

// Declared apart to carry the attribute, which lets the compiler check the arguments against the
// format.
void Reply(char* reply, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Reply(char* reply, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(reply, size, format, args);
    va_end(args);
}

// Writes before, the count names that name(i) gives with between between them, and after.
template <class NAME>
void ReplyList(char* reply, uint32_t size, const char* before, int count, NAME name, const char* between,
               const char* after) {
    int n = std::snprintf(reply, size, "%s", before);
    // snprintf returns the length the text would have had, so n can pass size: with size 16 and n
    // at 14, a 6-character name makes it 20. The loop must stop then, or size - n would wrap to a
    // huge number.
    for (int i = 0; i < count && n >= 0 && uint32_t(n) < size; ++i) {
        n += std::snprintf(reply + n, size - n, "%s%s", i ? between : "", name(i));
    }
    if (n >= 0 && uint32_t(n) < size) std::snprintf(reply + n, size - n, "%s", after);
}

}  // namespace

int CSimControlCommands::Signal(int card, const WORDS_t& words, char* reply, uint32_t size) {
    uint32_t port = 0;
    SIM_SIGNAL signal;
    // The port is first held below ZRAPI_MAX_PORTS, which keeps it inside the arrays; the card's
    // own port count is checked in the step.
    if (words.Count() < 3 || !ParseNumber(words[1], ZRAPI_MAX_PORTS - 1, &port) ||
        !ParseSignal(words.From(2), &signal)) {
        Reply(reply, size, "usage: signal PORT ID | signal PORT 4097 W H PROG NUM DEN");
        return ZR_ERR_PARAM;
    }
    bool changed = false;
    const int r = m_pCards->WithCard(card, [&](SIM_CARD_REF& c) -> int {
        if (port >= c.info.port_count || !c.info.ports[port].capture_caps) {
            Reply(reply, size, "port %u cannot capture", port);
            return ZR_ERR_NO_CAPTURE;
        }
        if (!c.state.present) {
            Reply(reply, size, "card removed");
            return ZR_ERR_DEVICE_REMOVED;
        }
        SIM_PORT_STATE& state = c.state.ports[port];
        // Setting the same signal again neither moves the generation nor posts a callback, so
        // running captures are left alone.
        if (std::memcmp(&state.signal, &signal, sizeof(signal)) == 0) {
            Reply(reply, size, "port %u signal %u unchanged", port, signal.standard);
            return ZR_OK;
        }
        state.signal = signal;
        // Raised after the new signal is stored, so whoever sees the new generation also finds the
        // new signal.
        InterlockedIncrement(&state.input_generation);
        changed = true;
        return ZR_OK;
    });
    // Covers the refusals and the unchanged signal alike; the step has already written their
    // replies. The callback below is posted with the table's lock released.
    if (!changed) return r;
    m_pLogger->Printf("card %d port %u: input signal %u\n", card, port, signal.standard);
    m_pCallbacks->PostSignalChange(card, int(port), signal.standard);
    Reply(reply, size, "port %u signal %u", port, signal.standard);
    return ZR_OK;
}

// Serves both "add" and "remove". The result of ChangePresence is not used, so repeating a command
// succeeds and reports the state the card is already in.
int CSimControlCommands::Presence(int card, const WORDS_t& words, char* reply, uint32_t size) {
    const bool present = std::strcmp(words[0], "add") == 0;
    m_pCards->ChangePresence(card, present);
    Reply(reply, size, "card %s", present ? "present" : "removed");
    return ZR_OK;
}

int CSimControlCommands::Fail(int card, const WORDS_t& words, char* reply, uint32_t size) {
    // Stays 0 when there is no second word; the word count check below then refuses the command.
    // An unknown name runs the search to SIM_FAIL_OPS.
    int op = 0;
    while (op < SIM_FAIL_OPS && words.Count() > 1 && std::strcmp(words[1], SimFailName(op)) != 0) ++op;
    int32_t code = 0;
    uint32_t count = 0;
    // The count check comes before words[2] is read. "fail open 5 2" gives code 5 for two opens;
    // without the last word count stays 0 and the failure lasts until "fail open 0".
    if (op == SIM_FAIL_OPS || (words.Count() != 3 && words.Count() != 4) || !ParseSigned(words[2], &code) ||
        (words.Count() == 4 && !ParseNumber(words[3], 0xFFFFFFFFu, &count))) {
        ReplyList(reply, size, "usage: fail ", SIM_FAIL_OPS, SimFailName, "|", " CODE [COUNT]");
        return ZR_ERR_PARAM;
    }
    m_pCards->SetFailure(card, SIM_FAIL_OP(op), code, count);
    Reply(reply, size, "%s fails with %d", SimFailName(op), code);
    return ZR_OK;
}

int CSimControlCommands::Hold(int card, const WORDS_t& words, char* reply, uint32_t size) {
    uint32_t ms = 0;
    // At most 60000 ms, so one hold cannot block a switch for more than about a minute.
    if (words.Count() != 3 || std::strcmp(words[1], SimFailName(SIM_FAIL_SIGNALCB)) != 0 ||
        !ParseNumber(words[2], 60000, &ms)) {
        Reply(reply, size, "usage: hold signalcb MS");
        return ZR_ERR_PARAM;
    }
    // Replaces a hold not yet used rather than adding to it; 0 cancels it.
    m_pCards->SetSignalSwitchHold(card, ms);
    Reply(reply, size, "signalcb held %u ms", ms);
    return ZR_OK;
}

int CSimControlCommands::Status(int card, const WORDS_t&, char* reply, uint32_t size) {
    // One step for the whole reply, so the ports are shown at one moment and the streams in their
    // slots cannot be taken off while their counters are read.
    return m_pCards->WithCard(card, [&](SIM_CARD_REF& c) -> int {
        int n = std::snprintf(reply, size, "present=%d open=%d", c.state.present ? 1 : 0, c.state.open ? 1 : 0);
        // Ends once the reply is full, for the same reason as in ReplyList; the call still answers
        // ZR_OK with the cut text.
        for (uint32_t p = 0; p < c.info.port_count && n > 0 && uint32_t(n) < size; ++p) {
            const SIM_PORT_STATE& s = c.state.ports[p];
            n += std::snprintf(reply + n, size - n,
                               " p%u:signal=%u,capturing=%d,sending=%d,frames=%llu,blocks=%u,notify=%d", p,
                               s.signal.standard, s.capture ? 1 : 0, s.send ? 1 : 0,
                               static_cast<unsigned long long>(s.capture ? s.capture->Frames() : 0),
                               s.send ? s.send->Blocks() : 0, m_pCallbacks->HasSignalCallback(card, int(p)) ? 1 : 0);
        }
        return ZR_OK;
    });
}

int CSimControlCommands::Run(int card, const char* command, char* reply, uint32_t size) {
    struct COMMAND {
        const char* name;
        int (CSimControlCommands::*run)(int, const WORDS_t&, char*, uint32_t);
    };
    static const COMMAND kCommands[] = {
        {"signal", &CSimControlCommands::Signal}, {"remove", &CSimControlCommands::Presence},
        {"add", &CSimControlCommands::Presence},  {"fail", &CSimControlCommands::Fail},
        {"hold", &CSimControlCommands::Hold},     {"status", &CSimControlCommands::Status},
    };
    const int kCount = int(sizeof(kCommands) / sizeof(kCommands[0]));
    WORDS_t words(command);
    // An empty line has no first word to compare, so it falls through to the list of commands, as
    // an unknown word does. Names must match exactly, case included.
    for (int i = 0; i < kCount && words.Count() > 0; ++i) {
        if (std::strcmp(words[0], kCommands[i].name) == 0) return (this->*kCommands[i].run)(card, words, reply, size);
    }
    ReplyList(reply, size, "commands: ", kCount, [](int i) { return kCommands[i].name; }, ", ", "");
    return ZR_ERR_UNKNOWN_COMMAND;
}

int CSimControlCommands::Handler(void* ctx, int card, const char* command, char* reply, uint32_t size) {
    // The cast is unchecked, so ctx must be the CSimControlCommands pointer itself, and the object
    // must outlive the server's calls.
    return static_cast<CSimControlCommands*>(ctx)->Run(card, command, reply, size);
}
