// CSimCards_t: a test's simulated cards, written as the description text that the simulated
// card library reads (outside/cardapi_sim/simcard.h). Card calls describe the card added or
// chosen last, port calls its port added last:
//
//   qctest::CSimCards_t()
//       .Library("capture_log", 1)
//       .Card(6, kSerial).Pci(0x0006, 1, "4&aa&0&0008")
//       .Port().Capture(1).Signal(25)
//       .Port().Send(3)
//       .Text();
//
// A field left as it is keeps the library's default and is not written.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qctest {

// The braced upper-case text of a GUID, as the description writes serials and classes.
std::string SimCardGuidText(const GUID& guid);

// "\\?\pci#ven_5143&dev_DDDD&subsys_DDDD5143&rev_RR#INSTANCE#{CLASS}": the device path of a card
// of the simulated cards' vendor on the PCI bus, ending in their device interface class.
std::string SimCardDevicePath(uint16_t device, uint8_t revision, const std::string& instance);

class CSimCards_t {
public:
    // A line of [library].
    CSimCards_t& Library(const std::string& key, int value);

    // A new card. serial: its braced text, or a word that the test replaces before writing.
    CSimCards_t& Card(uint32_t type, const GUID& serial);
    CSimCards_t& Card(uint32_t type, const std::string& serial);
    // Makes an earlier card (its index in the description) the one later calls describe.
    CSimCards_t& CardAt(size_t index);
    // Its device path from its PCI ids (SimCardDevicePath).
    CSimCards_t& Pci(uint16_t device, uint8_t revision, const std::string& instance);
    CSimCards_t& Model(const std::string& model);
    CSimCards_t& Versions(uint16_t hw_version, uint8_t sub_version);
    CSimCards_t& Build(uint8_t b1, uint8_t b2, uint8_t b3);
    CSimCards_t& PortConfig(uint8_t port_config);
    // Not in the card set at start; it arrives later.
    CSimCards_t& Absent();

    // A new port of the card.
    CSimCards_t& Port();
    CSimCards_t& Capture(uint8_t caps);
    CSimCards_t& Send(uint8_t caps);
    CSimCards_t& Flags(uint32_t flags);
    // A video standard id at its input.
    CSimCards_t& Signal(uint32_t standard);

    std::string Text() const;

private:
    struct PORT {
        uint32_t flags = 0;
        uint8_t capture = 0;
        uint8_t send = 0;
        uint32_t signal = 0;
    };
    struct CARD {
        uint32_t type = 0;
        std::string serial;
        std::string device_path;
        std::string model;
        uint16_t hw_version = 0;
        uint8_t sub_version = 0;
        uint8_t port_config = 0;
        uint8_t build[3] = {};
        bool present = true;
        std::vector<PORT> ports;
    };

    std::vector<std::pair<std::string, int>> m_library;
    std::vector<CARD> m_cards;
    size_t m_nCard = 0;
};

}  // namespace qctest
