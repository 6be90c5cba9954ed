/*
 * Fills the global g_DeviceInfo afresh with two cards, of four ports and two, and then has
 * MakePortTable run on it, so that no test sees what an earlier one left there.
 */
#include "decklink/tests/port_table_fixture.h"

#include <cstring>
#include <cwchar>

namespace {

void SetCard(int index, uint32_t type, const wchar_t* path) {
    ZRAPI_CARD_INFO& card = g_DeviceInfo.cards[index];
    card.card_type = type;
    // The copy leaves the last character alone, and SetUp has zeroed it, so a path too long is cut
    // but still terminated.
    wcsncpy(card.device_path, path, ZRAPI_DEVICE_PATH_CHARS - 1);
}

void AddPort(int card_index, uint8_t send, uint8_t capture, uint32_t flags = 0) {
    ZRAPI_CARD_INFO& card = g_DeviceInfo.cards[card_index];
    ZRAPI_PORT_INFO& port = card.ports[card.port_count++];
    port.send_caps = send;
    port.capture_caps = capture;
    port.flags = flags;
}

}  // namespace

void PortTableTest::SetUp() {
    memset(&g_DeviceInfo, 0, sizeof g_DeviceInfo);
    g_DeviceInfo.card_count = 2;
    SetCard(0, 2, L"\\\\?\\pci#ven_5143&dev_0006&SUBSYS_00E75143&rev_01#4&aa&0&0008#{class}");
    AddPort(0, 3, 0);
    AddPort(0, 0, 1, 0x10);
    AddPort(0, 1, 3);
    AddPort(0, 1, 0);
    SetCard(1, 6, L"\\\\?\\pci#ven_5143&dev_0402&subsys_abcd1234&rev_02#4&bb&0&0010#{class}");
    AddPort(1, 3, 1);
    AddPort(1, 3, 0);
    MakePortTable();
}
