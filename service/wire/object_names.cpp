/*
 * Builds object names from a fixed prefix, a tail for the kind and, where the kind has them, card
 * GUID, port and pid in that order. BuildSharedObjectName takes the kind's row from kFormats and
 * sends the parts through CNameWriter, which remembers an overflow so that one Finish at the end
 * settles the outcome. Processes meet at these objects by name alone, so text, order and letter
 * case must stay the same on all sides.
 */
#include "service/wire/object_names.h"

namespace {

struct NAME_FORMAT {
    const char* tail;  // after "Global\QUORINCARD"
    bool card;
    bool port;
    bool pid;
};

// Indexed by SHARED_OBJECT, so the rows must keep the enum's order; the assert below checks only
// their number.
const NAME_FORMAT kFormats[] = {
    {"_SYS_DEVICE_SHAREMEM", false, false, false},
    {"_CROSS_PORT_SHAREMEM_", true, true, false},
    {"_CROSS_PORT_WRITE_DATA_MEM_", true, true, false},
    {"_CROSS_PORT_SIGNAL_CHANGE_EVENT_", true, true, true},
    {"_CROSS_PORT_VIDEO_DATA_EVENT_", true, true, true},
    {"_CROSS_PORT_AUDIO_DATA_EVENT_", true, true, true},
    {"_CROSS_SERVICE_INIT_DONE_EVENT", false, false, false},
};
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == SHARED_INIT_DONE + 1, "one format per kind");

// Appends to a fixed buffer and remembers whether everything fitted.
class CNameWriter {
public:
    CNameWriter(ZR_WCHAR* out, size_t capacity) : m_pOut(out), m_nCapacity(capacity), m_nLength(0), m_bFits(true) {}

    void Text(const char* text) {
        while (*text) Char(*text++);
    }
    void Text(const ZR_WCHAR* text) {
        while (*text) Char(*text++);
    }
    // Digits come out lowest first and are written in reverse. Ten places hold the largest value,
    // 4294967295, and the do loop gives 0 its one digit.
    void Decimal(uint32_t value) {
        char digits[10];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) Char(digits[--n]);
    }
    bool Finish() {
        if (m_nCapacity == 0) return false;
        // After an overflow the NUL goes to the front, so a cut-off name cannot be taken for a
        // valid one.
        m_pOut[m_bFits ? m_nLength : 0] = 0;
        return m_bFits;
    }

private:
    // Keeps room for the NUL.
    void Char(ZR_WCHAR c) {
        // With capacity 5, four characters are stored and a fifth clears m_bFits, which is never
        // set again.
        if (m_nLength + 1 < m_nCapacity) {
            m_pOut[m_nLength++] = c;
        } else {
            m_bFits = false;
        }
    }

    ZR_WCHAR* m_pOut;
    size_t m_nCapacity;
    size_t m_nLength;
    bool m_bFits;
};

// Writes the highest digit first, zero-padded, and returns the position behind it for the next
// part; value 0x1A with 4 digits gives 001A. No NUL is added.
ZR_WCHAR* Hex(ZR_WCHAR* out, uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) *out++ = ZR_WCHAR(kDigits[(value >> (4 * i)) & 0xF]);
    return out;
}

}  // namespace

void FormatGuidText(ZR_WCHAR* out, const GUID& guid) {
    *out++ = '{';
    out = Hex(out, guid.Data1, 8);
    *out++ = '-';
    out = Hex(out, guid.Data2, 4);
    *out++ = '-';
    out = Hex(out, guid.Data3, 4);
    *out++ = '-';
    // Data4 is printed byte by byte in memory order, unlike the three numbers before it; the dash
    // before byte 2 splits it into 4 and 12 digits.
    for (int i = 0; i < 8; ++i) {
        if (i == 2) *out++ = '-';
        out = Hex(out, guid.Data4[i], 2);
    }
    *out++ = '}';
    *out = 0;
}

bool BuildSharedObjectName(ZR_WCHAR* out, size_t capacity, SHARED_OBJECT kind, const GUID& card, uint16_t port,
                           uint32_t pid) {
    const NAME_FORMAT& f = kFormats[kind];
    CNameWriter w(out, capacity);
    w.Text("Global\\QUORINCARD");
    w.Text(f.tail);
    if (f.card) {
        ZR_WCHAR text[GUID_TEXT_CHARS + 1];
        FormatGuidText(text, card);
        w.Text(text);
    }
    // Each number brings its own separator, so port 2 and pid 1234 end an event name in
    // "}_2_1234".
    if (f.port) {
        w.Text("_");
        w.Decimal(port);
    }
    if (f.pid) {
        w.Text("_");
        w.Decimal(pid);
    }
    return w.Finish();
}
