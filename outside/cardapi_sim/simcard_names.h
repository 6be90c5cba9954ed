// Names of the simulated card library's named objects, and the serial text they carry.
// Every object lives in Global\ and is named after the card's serial in the braced upper-case
// form (the form StringFromGUID2 gives): "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
//
//   Global\QCSIM_CLAIM_<serial>                  mutex: the library instance that serves the card
//   Global\QCSIM_CONTROL_<serial>                control block (simcard_control.h), 4,096 bytes
//   Global\QCSIM_CONTROL_<serial>_MUTEX          serialises the controllers of one card
//   Global\QCSIM_CONTROL_<serial>_REQUEST        auto-reset, set by a controller
//   Global\QCSIM_CONTROL_<serial>_REPLY          auto-reset, set by the library
//   Global\QCSIM_CAPTURE_<serial>_<port>         capture directory (simcard_share.h), 4,096 bytes
//   Global\QCSIM_CAPTURE_<serial>_<port>_<pid>_<id>  one capture's rings (simcard_share.h)
//   Global\QCSIM_NEED_DATA_<serial>_<port>       auto-reset, set once a frame period while a send
//                                                wants its next block (simcard.h)
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "cardapi/platform_types.h"

enum { SIMCARD_SERIAL_CHARS = 39, SIMCARD_NAME_CHARS = 160 };

inline void SimCardSerialText(const GUID& g, wchar_t (&out)[SIMCARD_SERIAL_CHARS]) {
    _snwprintf(out, SIMCARD_SERIAL_CHARS, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
               static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
               g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    out[SIMCARD_SERIAL_CHARS - 1] = 0;
}

// Reads the braced form (either case); false for anything else.
inline bool SimCardParseSerial(const char* text, GUID* out) {
    static const int kDigitsAt[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18,
                                    20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    if (std::strlen(text) != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-') {
        return false;
    }
    uint8_t nibbles[32];
    for (int i = 0; i < 32; ++i) {
        char c = text[kDigitsAt[i]];
        if (c >= '0' && c <= '9') {
            nibbles[i] = uint8_t(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            nibbles[i] = uint8_t((c | 0x20) - 'a' + 10);
        } else {
            return false;
        }
    }
    auto byte = [&](int i) { return uint32_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]); };
    out->Data1 = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    out->Data2 = uint16_t(byte(4) << 8 | byte(5));
    out->Data3 = uint16_t(byte(6) << 8 | byte(7));
    for (int i = 0; i < 8; ++i) out->Data4[i] = uint8_t(byte(8 + i));
    return true;
}

inline bool SimCardSerialIsZero(const GUID& g) {
    static const GUID kZero = {};
    return std::memcmp(&g, &kZero, sizeof(GUID)) == 0;
}

// format (one of SIMCARD_NAME_*) takes the serial text first, then the numbers it names;
// numbers it does not name are ignored.
inline void SimCardObjectName(wchar_t (&out)[SIMCARD_NAME_CHARS], const wchar_t* format, const GUID& serial,
                              unsigned a = 0, unsigned b = 0, unsigned c = 0) {
    wchar_t text[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(serial, text);
    wchar_t full[SIMCARD_NAME_CHARS];
    _snwprintf(full, SIMCARD_NAME_CHARS, L"Global\\QCSIM_%ls", format);
    full[SIMCARD_NAME_CHARS - 1] = 0;
    _snwprintf(out, SIMCARD_NAME_CHARS, full, text, a, b, c);
    out[SIMCARD_NAME_CHARS - 1] = 0;
}

#define SIMCARD_NAME_CLAIM L"CLAIM_%ls"
#define SIMCARD_NAME_CONTROL L"CONTROL_%ls"
#define SIMCARD_NAME_CONTROL_MUTEX L"CONTROL_%ls_MUTEX"
#define SIMCARD_NAME_CONTROL_REQUEST L"CONTROL_%ls_REQUEST"
#define SIMCARD_NAME_CONTROL_REPLY L"CONTROL_%ls_REPLY"
#define SIMCARD_NAME_CAPTURE_DIRECTORY L"CAPTURE_%ls_%u"
#define SIMCARD_NAME_CAPTURE_DATA L"CAPTURE_%ls_%u_%u_%u"
#define SIMCARD_NAME_NEED_DATA L"NEED_DATA_%ls_%u"
