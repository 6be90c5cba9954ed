// A test's own simulated cards: a description in a folder of its own, with serials that no
// other test process uses, so that tests run side by side in one Wine prefix.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cardapi/zrapi.h"
#include "tests/support/sim_cards.h"

// Two cards: 0 of type 6 (ports: 0 capture 720P 50, 1 both ways 1080P 25, 2 send with
// 10-bit) and 1 of type 0x402 (ports: 0 capture 1080P 29.97, 1 send 8-bit only). Their
// serials are SERIAL0 and SERIAL1, which Describe replaces.
qctest::CSimCards_t TestCards();

class SimCardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the description (SERIAL0 and SERIAL1 in it become the test's serials) and points
    // the library at it.
    void Describe(const std::string& text);
    // Describe, SystemInit, GetDeviceinfo; fails the test when any of them fails.
    void Start(const std::string& text = TestCards().Text());
    ZRAPI_HANDLE Open(int card);

    std::string Serial(int card) const;
    std::string ReadLog() const;
    std::string ReadRecord() const;
    // Runs simcardctl with "SERIAL args" for the card; its exit code.
    int Control(int card, const std::string& args) const;

    std::wstring m_folder;
    std::wstring m_description;
    GUID m_serials[2];
    ZRAPI_DEVICE_INFO m_devices;
    bool m_bStarted = false;
};

// The port's media information as "STANDARD WxH pPROGRESSIVE NUM/DEN RATE", or "result N".
std::string MediaInfoText(ZRAPI_HANDLE card, int port);
// Runs a program that sits beside the test program; its exit code, or -1.
int RunBeside(const std::wstring& exe, const std::string& args, DWORD timeout_ms);
// Seconds on the performance counter.
double Seconds();
// The lines of a text that begin with prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);
