// A device table of the tests' own in the server's globals, with the device objects made from
// it, for the parts that need no service.
//   card 0 (type 2, "SUBSYS_00E7" in capitals): port 0 sends (3) and cannot capture, port 1
//     captures over HDMI (flag 0x10) and cannot send, port 2 sends 1 and captures 3, port 3
//     sends 1 and cannot capture
//   card 1 (type 6, "&subsys_abcd1234"): port 0 sends 3 and captures 1, port 1 sends 3
// Listed: card 0 port 0 and card 1 port 1, the ports that send alone and answer the output
// interfaces.
#pragma once

#include <gtest/gtest.h>

#include "decklink/device/device_port.h"
#include "decklink/module/global_state.h"

class PortTableTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { FreePortTable(); }

    static CZRDeviceBasePort* Port(int card, int port) { return g_PortTable[card].ports[port]; }
    // A sub-interface of a device object, or NULL.
    template <class I>
    static I* Query(CZRDeviceBasePort* port, REFIID riid) {
        void* out = nullptr;
        return port->QueryInterface(riid, &out) == S_OK ? static_cast<I*>(out) : nullptr;
    }
};
