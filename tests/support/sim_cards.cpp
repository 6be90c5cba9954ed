/*
 * Collects simulated cards through chained calls and turns them into description text at the end.
 * Card() appends a card and makes it current, Port() appends a port to the current card, and the
 * setters write into whichever is current. A card must therefore exist before any card setter or
 * Port(), and a port before any port setter. Text() only reads the collected state, so it can be
 * called repeatedly, with more changes in between.
 */
#include "tests/support/sim_cards.h"

#include <cstdio>

#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_names.h"

namespace qctest {

namespace {

const uint16_t kVendor = 0x5143;

// The longest result, 0xFFFFFFFF, takes 10 characters and the terminator, which fits.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

void Line(std::string* text, const char* key, const std::string& value) {
    *text += key;
    *text += " = ";
    *text += value;
    *text += '\n';
}

}  // namespace

std::string SimCardGuidText(const GUID& guid) {
    wchar_t wide[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(guid, wide);
    // The range stops one short of the buffer's end to keep the terminator out of the string.
    // Narrowing each character is lossless, as braces, dashes and hex digits are ASCII.
    return std::string(wide, wide + SIMCARD_SERIAL_CHARS - 1);
}

// Device 0x0006, revision 1 and instance "4&aa&0&0008" give
// \\?\pci#ven_5143&dev_0006&subsys_00065143&rev_01#4&aa&0&0008# and then the class GUID. The
// argument types bound the field widths, so the part formatted into pci is 49 characters for any
// input.
std::string SimCardDevicePath(uint16_t device, uint8_t revision, const std::string& instance) {
    char pci[80];
    std::snprintf(pci, sizeof pci, "\\\\?\\pci#ven_%04x&dev_%04x&subsys_%04x%04x&rev_%02x#", unsigned(kVendor),
                  unsigned(device), unsigned(device), unsigned(kVendor), unsigned(revision));
    return pci + instance + "#" + SimCardGuidText(SIMCARD_INTERFACE_CLASS);
}

CSimCards_t& CSimCards_t::Library(const std::string& key, int value) {
    m_library.emplace_back(key, value);
    return *this;
}

CSimCards_t& CSimCards_t::Card(uint32_t type, const GUID& serial) { return Card(type, SimCardGuidText(serial)); }

CSimCards_t& CSimCards_t::Card(uint32_t type, const std::string& serial) {
    m_cards.emplace_back();
    m_cards.back().type = type;
    m_cards.back().serial = serial;
    // An index and not a pointer, because adding a card can move the vector's elements.
    m_nCard = m_cards.size() - 1;
    return *this;
}

// The index counts from 0 in order of the Card() calls and must be below their number. Port
// setters that follow change the last port of that card, not the port described before.
CSimCards_t& CSimCards_t::CardAt(size_t index) {
    m_nCard = index;
    return *this;
}

CSimCards_t& CSimCards_t::Pci(uint16_t device, uint8_t revision, const std::string& instance) {
    m_cards[m_nCard].device_path = SimCardDevicePath(device, revision, instance);
    return *this;
}

CSimCards_t& CSimCards_t::Model(const std::string& model) {
    m_cards[m_nCard].model = model;
    return *this;
}

CSimCards_t& CSimCards_t::Versions(uint16_t hw_version, uint8_t sub_version) {
    m_cards[m_nCard].hw_version = hw_version;
    m_cards[m_nCard].sub_version = sub_version;
    return *this;
}

CSimCards_t& CSimCards_t::Build(uint8_t b1, uint8_t b2, uint8_t b3) {
    uint8_t* build = m_cards[m_nCard].build;
    build[0] = b1;
    build[1] = b2;
    build[2] = b3;
    return *this;
}

CSimCards_t& CSimCards_t::PortConfig(uint8_t port_config) {
    m_cards[m_nCard].port_config = port_config;
    return *this;
}

CSimCards_t& CSimCards_t::Absent() {
    m_cards[m_nCard].present = false;
    return *this;
}

CSimCards_t& CSimCards_t::Port() {
    m_cards[m_nCard].ports.emplace_back();
    return *this;
}

CSimCards_t& CSimCards_t::Capture(uint8_t caps) {
    m_cards[m_nCard].ports.back().capture = caps;
    return *this;
}

CSimCards_t& CSimCards_t::Send(uint8_t caps) {
    m_cards[m_nCard].ports.back().send = caps;
    return *this;
}

CSimCards_t& CSimCards_t::Flags(uint32_t flags) {
    m_cards[m_nCard].ports.back().flags = flags;
    return *this;
}

CSimCards_t& CSimCards_t::Signal(uint32_t standard) {
    m_cards[m_nCard].ports.back().signal = standard;
    return *this;
}

// Ports are written straight after their own card, since a [port] section carries no card number.
// Card(6, serial).Port().Send(3) gives [card] with card_type = 0x6, the serial and an empty
// device_path, then [port] with send = 3. Zero in an optional field means "not set", so an
// explicit 0 is left out as well.
std::string CSimCards_t::Text() const {
    std::string text;
    if (!m_library.empty()) text += "[library]\n";
    for (const auto& line : m_library) Line(&text, line.first.c_str(), std::to_string(line.second));
    for (const CARD& card : m_cards) {
        text += "[card]\n";
        if (!card.model.empty()) Line(&text, "model", card.model);
        Line(&text, "card_type", Hex(card.type));
        if (card.hw_version) Line(&text, "hw_version", Hex(card.hw_version));
        if (card.sub_version) Line(&text, "sub_version", Hex(card.sub_version));
        if (card.port_config) Line(&text, "port_config", Hex(card.port_config));
        // The three numbers share one line, so one that is not zero brings all of them: 0, 2, 0
        // becomes "0x0 0x2 0x0".
        if (card.build[0] || card.build[1] || card.build[2]) {
            Line(&text, "build", Hex(card.build[0]) + " " + Hex(card.build[1]) + " " + Hex(card.build[2]));
        }
        Line(&text, "serial", card.serial);
        Line(&text, "device_path", card.device_path);
        if (!card.present) Line(&text, "present", "0");
        for (const PORT& port : card.ports) {
            text += "[port]\n";
            if (port.flags) Line(&text, "flags", Hex(port.flags));
            // to_string widens the uint8_t to int, so 1 is written as the digit and not as a
            // character code.
            if (port.capture) Line(&text, "capture", std::to_string(port.capture));
            if (port.send) Line(&text, "send", std::to_string(port.send));
            if (port.signal) Line(&text, "signal", std::to_string(port.signal));
        }
    }
    return text;
}

}  // namespace qctest
