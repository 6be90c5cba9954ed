// The service installed and started from a folder of its own with one simulated card of a
// serial that no other test uses, and the library's client program run as other processes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "tests/support/service_install.h"

namespace crosstest {

// Type 6: port 0 captures 1080P 25, port 1 sends (8-bit, 1080-line block).
extern const GUID kCard;
enum { PORT_CAPTURE = 0, PORT_SEND = 1, STANDARD_1080P25 = 25, STANDARD_1080I50 = 17 };

// A named event that client programs set with "mark NAME" or wait for with "wait NAME".
class CMark_t {
public:
    CMark_t();
    ~CMark_t();
    CMark_t(const CMark_t&) = delete;
    CMark_t& operator=(const CMark_t&) = delete;
    const std::wstring& Name() const { return m_name; }
    bool Wait(DWORD timeout_ms = 60000) const { return WaitForSingleObject(m_hEvent, timeout_ms) == WAIT_OBJECT_0; }
    void Set() const { SetEvent(m_hEvent); }

private:
    std::wstring m_name;
    HANDLE m_hEvent;
};

// crossapi_client.exe run with the commands on a thread of its own; its output once it ended.
class CClientRun_t {
public:
    explicit CClientRun_t(const std::wstring& commands)
        : m_thread([this, commands] { m_output = qctest::RunBesideTest(L"crossapi_client.exe", commands, 90000).output; }) {}
    ~CClientRun_t() { Output(); }
    CClientRun_t(const CClientRun_t&) = delete;
    CClientRun_t& operator=(const CClientRun_t&) = delete;
    std::string Output() {
        if (m_thread.joinable()) m_thread.join();
        return m_output;
    }

private:
    std::string m_output;
    std::thread m_thread;
};

class CrossApiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs crossapi_client.exe with the commands and returns what it printed.
    std::string RunClient(const std::wstring& commands, DWORD timeout_ms = 60000);
    bool StartClient(qctest::CChildProcess_t& child, const std::wstring& commands);
    // A command to the simulated card through its control channel; the card's result code.
    int CardControl(const char* command, std::string* reply = nullptr);

    std::unique_ptr<qctest::CServiceInstall_t> m_service;
};

std::wstring GuidText(const GUID& guid);
// The lines of a client's output that start with `prefix`.
std::string Lines(const std::string& output, const std::string& prefix);

}  // namespace crosstest
