// The service installed and started from a folder of its own, with simulated cards of serials
// that no other test uses, and a bare protocol client of this process.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service/wire/command_codec.h"
#include "tests/support/service_install.h"
#include "tests/support/svc_test_client.h"

namespace svctest {

// Card A (type 6): port 0 captures 1080P 25, port 1 captures 1080I 50 and can send, port 2
// only sends (8-bit), port 3 neither. Card B (type 0x402): port 0 captures 1080P 59.94, port 1
// sends 10-bit.
extern const GUID kCardA;
extern const GUID kCardB;
extern const std::string kDescription;

enum { PORT_CAPTURE = 0, PORT_BOTH = 1, PORT_SEND = 2, PORT_NONE = 3 };

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the second-process client with "PORT {CARD} commands" and returns what it printed.
    std::string RunClient(const GUID& card, const std::wstring& commands, DWORD timeout_ms = 30000);
    // Starts it without waiting (for processes the test kills).
    bool StartClient(qctest::CChildProcess_t& child, const GUID& card, const std::wstring& commands);
    // A command to the simulated card through its control channel; the card's result code.
    int CardControl(const GUID& card, const char* command, std::string* reply = nullptr);

    std::unique_ptr<qctest::CServiceInstall_t> m_service;
    qctest::CSvcTestClient_t m_client;
};

std::wstring GuidText(const GUID& guid);

}  // namespace svctest
