/*
 * Turns the text of a description into card records, one line at a time. ParseDescription cuts out
 * the lines, ParseLine splits them into section headers and key = value pairs, and the kKeys table
 * passes each value to a small function that checks and stores it. Those functions write through
 * pointers in PARSER, which OpenSection moves, so a key lands in the latest card or port. The
 * first fault ends the parse, and the output may then be partly filled.
 */
#include "outside/cardapi_sim/sim_description.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "outside/cardapi_sim/sim_text.h"
#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_names.h"

namespace {

enum SECTION { SECTION_NONE, SECTION_LIBRARY, SECTION_CARD, SECTION_PORT };

// The card keys that every [card] must have.
enum : uint32_t { REQUIRED_TYPE = 1, REQUIRED_SERIAL = 2, REQUIRED_PATH = 4, REQUIRED_ALL = 7 };

struct PARSER {
    SIM_DESCRIPTION* desc;
    SECTION section;
    SIM_CARD_DESC* card;       // the [card] being read
    ZRAPI_PORT_INFO* port;     // the [port] being read
    SIM_SIGNAL* signal;        // its signal
    uint32_t required;         // REQUIRED_* keys seen in the current card
    int card_line;             // line of its [card]
    // Stays empty unless the current line itself is at fault. ParseDescription uses this to tell
    // whether CloseCard has already filled in the error.
    char problem[120];
};

bool Number(PARSER* p, const char* value, uint32_t max, uint32_t* out) {
    if (ParseNumber(value, max, out)) return true;
    std::snprintf(p->problem, sizeof(p->problem), "'%s' is not a number from 0 to %u", value, max);
    return false;
}

// Parses as 32 bits and then casts, so max has to lie within the range of T; a larger limit would
// let values be cut silently. *out is left alone on failure.
template <class T>
bool Field(PARSER* p, const char* value, uint32_t max, T* out) {
    uint32_t v = 0;
    if (!Number(p, value, max, &v)) return false;
    *out = T(v);
    return true;
}

bool Path(PARSER* p, const char* value, wchar_t* out) {
    if (Utf8ToWide(value, out, MAX_PATH)) return true;
    std::snprintf(p->problem, sizeof(p->problem), "path too long or not UTF-8");
    return false;
}

// [library]
bool LogLevel(PARSER* p, const char* v) {
    if (ParseSigned(v, &p->desc->log_level)) return true;
    std::snprintf(p->problem, sizeof(p->problem), "'%s' is not a number", v);
    return false;
}
bool CaptureLog(PARSER* p, const char* v) { return Field(p, v, 0xFFFFFFFFu, &p->desc->capture_log); }
bool SendLog(PARSER* p, const char* v) { return Field(p, v, 0xFFFFFFFFu, &p->desc->send_log); }
bool SendBench(PARSER* p, const char* v) { return Field(p, v, 1, &p->desc->send_bench); }
// 100 stands for the model's full erase time, so the range runs from no time at all to ten times
// as long.
bool FlashTimePercent(PARSER* p, const char* v) { return Field(p, v, 1000, &p->desc->flash_time_percent); }
bool LogFile(PARSER* p, const char* v) { return Path(p, v, p->desc->log_file); }
bool SendRecord(PARSER* p, const char* v) { return Path(p, v, p->desc->send_record); }

// [card]
bool Model(PARSER* p, const char* v) {
    if (Utf8ToWide(v, p->card->model, SIM_MODEL_CHARS)) return true;
    std::snprintf(p->problem, sizeof(p->problem), "model longer than %d characters", SIM_MODEL_CHARS - 1);
    return false;
}
bool CardType(PARSER* p, const char* v) {
    // The bit records that the key was seen, even before its value is checked. That is enough
    // because a bad value ends the whole parse.
    p->required |= REQUIRED_TYPE;
    return Field(p, v, 0xFFFFFFFFu, &p->card->info.card_type);
}
bool HwVersion(PARSER* p, const char* v) { return Field(p, v, 0xFFFF, &p->card->info.hw_version); }
bool PortConfig(PARSER* p, const char* v) { return Field(p, v, 0xFF, &p->card->info.port_config); }
bool SubVersion(PARSER* p, const char* v) { return Field(p, v, 0xFF, &p->card->info.sub_version); }
bool Build(PARSER* p, const char* v) {
    WORDS_t words(v);
    // Exactly three words are needed, each from 0 to 255. Words before a bad one are already
    // stored when this fails.
    if (words.Count() != 3) {
        std::snprintf(p->problem, sizeof(p->problem), "build takes three bytes");
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!Field(p, words[i], 0xFF, &p->card->info.build[i])) return false;
    }
    return true;
}
bool Serial(PARSER* p, const char* v) {
    p->required |= REQUIRED_SERIAL;
    if (SimCardParseSerial(v, &p->card->info.serial)) return true;
    std::snprintf(p->problem, sizeof(p->problem), "serial must be {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    return false;
}
bool HasSubsysField(const wchar_t* path) {
    static const wchar_t kField[] = L"&subsys_";
    const size_t n = std::wcslen(kField);
    for (; *path; ++path) {
        // The comparison ignores case and stops at the terminator, so a tail shorter than the
        // field is not read past its end.
        if (_wcsnicmp(path, kField, n) == 0) return true;
    }
    return false;
}
bool DevicePath(PARSER* p, const char* v) {
    p->required |= REQUIRED_PATH;
    wchar_t* path = p->card->info.device_path;
    if (!Utf8ToWide(v, path, ZRAPI_DEVICE_PATH_CHARS)) {
        std::snprintf(p->problem, sizeof(p->problem), "device_path longer than %d characters",
                      ZRAPI_DEVICE_PATH_CHARS - 1);
        return false;
    }
    if (HasSubsysField(path) && IsCardClassPath(path)) return true;
    std::snprintf(p->problem, sizeof(p->problem), "device_path needs a &subsys_ field and the cards' class at its end");
    return false;
}
bool Present(PARSER* p, const char* v) {
    uint32_t on = 0;
    if (!Number(p, v, 1, &on)) return false;
    p->card->present = on != 0;
    return true;
}

// [port]
bool Flags(PARSER* p, const char* v) { return Field(p, v, 0xFFFFFFFFu, &p->port->flags); }
bool Capture(PARSER* p, const char* v) { return Field(p, v, 0xFF, &p->port->capture_caps); }
bool Send(PARSER* p, const char* v) { return Field(p, v, 0xFF, &p->port->send_caps); }
bool Signal(PARSER* p, const char* v) {
    if (ParseSignal(v, p->signal)) return true;
    std::snprintf(p->problem, sizeof(p->problem), "signal must be 0, a video standard, or 4097 W H PROG NUM DEN");
    return false;
}

struct KEY {
    SECTION section;
    const char* name;
    bool (*apply)(PARSER*, const char*);
};

// ParseLine stops at the first entry whose name matches, whatever its section. Names must
// therefore be unique across the table: a second entry with the same name in another section would
// never be reached.
const KEY kKeys[] = {
    {SECTION_LIBRARY, "log_level", LogLevel},   {SECTION_LIBRARY, "capture_log", CaptureLog},
    {SECTION_LIBRARY, "send_log", SendLog},     {SECTION_LIBRARY, "log_file", LogFile},
    {SECTION_LIBRARY, "send_record", SendRecord}, {SECTION_LIBRARY, "send_bench", SendBench},
    {SECTION_LIBRARY, "flash_time_percent", FlashTimePercent},
    {SECTION_CARD, "model", Model},             {SECTION_CARD, "card_type", CardType},
    {SECTION_CARD, "hw_version", HwVersion},    {SECTION_CARD, "port_config", PortConfig},
    {SECTION_CARD, "sub_version", SubVersion},  {SECTION_CARD, "build", Build},
    {SECTION_CARD, "serial", Serial},           {SECTION_CARD, "device_path", DevicePath},
    {SECTION_CARD, "present", Present},
    {SECTION_PORT, "flags", Flags},             {SECTION_PORT, "capture", Capture},
    {SECTION_PORT, "send", Send},               {SECTION_PORT, "signal", Signal},
};

// Ordered like the REQUIRED_* bits: entry i belongs to bit 1 << i. If required is 5, bit 1 is
// missing and CloseCard reports that the card has no serial.
const char* const kRequiredNames[] = {"card_type", "serial", "device_path"};

// The card just finished must have its required keys; the error names its [card] line.
bool CloseCard(PARSER* p, SIM_PARSE_ERROR* error) {
    if (!p->card || p->required == REQUIRED_ALL) return true;
    for (int i = 0; i < 3; ++i) {
        if (!(p->required & (1u << i))) {
            error->line = p->card_line;
            std::snprintf(error->text, sizeof(error->text), "card has no %s", kRequiredNames[i]);
            return false;
        }
    }
    return true;
}

bool OpenSection(PARSER* p, const char* name, int line, SIM_PARSE_ERROR* error) {
    if (std::strcmp(name, "library") == 0) {
        if (!CloseCard(p, error)) return false;
        p->section = SECTION_LIBRARY;
        // With no current card, a [port] after [library] is refused rather than added to the card
        // before it.
        p->card = nullptr;
        return true;
    }
    if (std::strcmp(name, "card") == 0) {
        if (!CloseCard(p, error)) return false;
        // Tested before the count goes up, so the index used below stays inside the array.
        if (p->desc->card_count == ZRAPI_MAX_CARDS) {
            std::snprintf(p->problem, sizeof(p->problem), "more than %d cards", int(ZRAPI_MAX_CARDS));
            return false;
        }
        p->card = &p->desc->cards[p->desc->card_count++];
        // The record is still zero from ParseDescription, so only a default other than zero has to
        // be set here. A later present key can override it.
        p->card->present = true;
        p->section = SECTION_CARD;
        p->required = 0;
        p->card_line = line;
        return true;
    }
    if (std::strcmp(name, "port") == 0) {
        if (!p->card) {
            std::snprintf(p->problem, sizeof(p->problem), "[port] outside a [card]");
            return false;
        }
        if (p->card->info.port_count == ZRAPI_MAX_PORTS) {
            std::snprintf(p->problem, sizeof(p->problem), "more than %d ports", int(ZRAPI_MAX_PORTS));
            return false;
        }
        // Both pointers must use the same index, so the signal is taken before the next line
        // raises port_count. For the first port both use entry 0 and the count becomes 1.
        p->signal = &p->card->signals[p->card->info.port_count];
        p->port = &p->card->info.ports[p->card->info.port_count++];
        // From here card keys are refused until the next [card], so a card's own keys, the
        // required ones included, have to come before its first [port].
        p->section = SECTION_PORT;
        return true;
    }
    std::snprintf(p->problem, sizeof(p->problem), "unknown section [%.60s]", name);
    return false;
}

char* Trim(char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    // Trailing blanks are overwritten with NULs in the caller's buffer, and the result points into
    // that same buffer. Removing '\r' here is what makes CRLF files work.
    char* end = s + std::strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) *--end = 0;
    return s;
}

bool ParseLine(PARSER* p, char* raw, int line, SIM_PARSE_ERROR* error) {
    char* s = Trim(raw);
    // Comments take a whole line. A '#' or ';' after a value is part of that value.
    if (!*s || *s == '#' || *s == ';') return true;
    if (*s == '[') {
        char* close = std::strchr(s, ']');
        // Only blanks may follow the bracket, so "[card] x" is refused.
        if (!close || Trim(close + 1)[0]) {
            std::snprintf(p->problem, sizeof(p->problem), "a section line is [name]");
            return false;
        }
        *close = 0;
        return OpenSection(p, Trim(s + 1), line, error);
    }
    // The split is at the first '=', so a value such as a path may contain further ones.
    char* eq = std::strchr(s, '=');
    if (!eq) {
        std::snprintf(p->problem, sizeof(p->problem), "expected key = value");
        return false;
    }
    *eq = 0;
    const char* key = Trim(s);
    const char* value = Trim(eq + 1);
    for (const KEY& k : kKeys) {
        if (std::strcmp(k.name, key) != 0) continue;
        if (k.section != p->section) {
            std::snprintf(p->problem, sizeof(p->problem), "key '%s' does not belong here", key);
            return false;
        }
        return k.apply(p, value);
    }
    std::snprintf(p->problem, sizeof(p->problem), "unknown key '%.60s'", key);
    return false;
}

}  // namespace

bool ParseDescription(const char* text, SIM_DESCRIPTION* out, SIM_PARSE_ERROR* error) {
    // Zeroing gives every key that is not written its default, and the section code relies on the
    // counts starting at 0. The erase percentage is the exception and is set right after.
    std::memset(out, 0, sizeof(*out));
    out->flash_time_percent = 100;
    PARSER p = {};
    p.desc = out;
    error->line = 0;
    error->text[0] = 0;
    int line = 0;
    const char* cursor = text;
    while (*cursor) {
        ++line;
        const char* end = std::strchr(cursor, '\n');
        size_t len = end ? size_t(end - cursor) : std::strlen(cursor);
        char buffer[2048];
        // One byte is kept for the NUL, so 2047 characters still fit and 2048 are refused.
        bool ok = len < sizeof(buffer);
        if (ok) {
            std::memcpy(buffer, cursor, len);
            buffer[len] = 0;
            p.problem[0] = 0;
            ok = ParseLine(&p, buffer, line, error);
        } else {
            std::snprintf(p.problem, sizeof(p.problem), "line longer than %d characters", int(sizeof(buffer)) - 1);
        }
        if (!ok) {
            if (p.problem[0]) {  // a fault of this line (CloseCard names its card's line itself)
                error->line = line;
                std::snprintf(error->text, sizeof(error->text), "%s", p.problem);
            }
            return false;
        }
        // Steps over the newline, or onto the final NUL when the last line has none, which ends
        // the loop.
        cursor = end ? end + 1 : cursor + len;
    }
    // No section header follows the last card, so its required keys are checked here.
    if (!CloseCard(&p, error)) return false;
    return true;
}

bool IsCardClassPath(const wchar_t* path) {
    wchar_t classText[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(SIMCARD_INTERFACE_CLASS, classText);
    const size_t len = std::wcslen(path), guidLen = SIMCARD_SERIAL_CHARS - 1;
    // The length test comes first because the subtraction would otherwise point before the start
    // of a short path.
    return len >= guidLen && _wcsicmp(path + len - guidLen, classText) == 0;
}
