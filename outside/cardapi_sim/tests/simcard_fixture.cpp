/*
 * Gives each test a simulated card setup of its own and takes it away afterwards. SetUp makes a
 * folder and two serials from the process id and a counter; Start then writes the description
 * through Describe, starts the library and fills m_devices, which Open needs. The log and the
 * record are read back from the same folder, and Control hands a card's serial to a helper program
 * through RunBeside.
 */
#include "outside/cardapi_sim/tests/simcard_fixture.h"

#include <cstdio>
#include <cstring>

#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"

qctest::CSimCards_t TestCards() {
    // Card and Port each begin an entry that the calls after them fill, so the order of the chain
    // decides the port numbers: the second Port under card 6 is its port 1, with both Capture and
    // Send.
    return qctest::CSimCards_t()
        .Library("log_level", 4)
        .Library("capture_log", 1)
        .Card(6, "SERIAL0").Model("Test card six").Pci(0x0006, 1, "test&0")
        .Port().Capture(1).Signal(12)
        .Port().Capture(1).Send(3).Signal(25)
        .Port().Flags(0x20000).Send(3)
        .Card(0x402, "SERIAL1").Pci(0x0402, 2, "test&1")
        .Port().Capture(1).Signal(26)
        .Port().Send(3);
}

namespace {

std::wstring Widen(const std::string& s) {
    // UTF-16 never needs more units than UTF-8 has bytes, so the byte count is enough room; the
    // two bytes of "é" become one unit and the resize drops the other.
    std::wstring w(s.size(), L'\0');
    const int n = s.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &w[0], int(w.size()));
    w.resize(n > 0 ? size_t(n) : 0);
    return w;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

}  // namespace

void SimCardTest::SetUp() {
    static LONG count = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const DWORD pid = GetCurrentProcessId();
    const LONG n = InterlockedIncrement(&count);
    wchar_t name[64];
    _snwprintf(name, 64, L"qcsim_%lu_%ld\\", pid, n);
    // The name ends in a backslash, as in qcsim_1234_1\, so file names are appended to m_folder
    // directly.
    m_folder = std::wstring(temp) + name;
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_description = m_folder + L"cards.ini";
    for (int i = 0; i < 2; ++i) {
        // The process id separates test programs, n separates tests within one, and the last byte,
        // '0' or '1', separates the two cards.
        m_serials[i] = {pid, uint16_t(n), 0x51C0, {'S', 'I', 'M', 'T', 'E', 'S', 'T', uint8_t('0' + i)}};
    }
    std::memset(&m_devices, 0, sizeof(m_devices));
}

void SimCardTest::TearDown() {
    if (m_bStarted) ZRApi_SystemUninit();
    SetEnvironmentVariableW(SIMCARD_DESCRIPTION_VARIABLE, nullptr);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((m_folder + L"*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        // The listing also returns . and .., which DeleteFileW refuses; the files must go first
        // because RemoveDirectoryW takes only an empty folder.
        do {
            DeleteFileW((m_folder + found.cFileName).c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(m_folder.c_str());
}

std::string SimCardTest::Serial(int card) const {
    wchar_t text[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(m_serials[card], text);
    char narrow[SIMCARD_SERIAL_CHARS];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return narrow;
}

void SimCardTest::Describe(const std::string& text) {
    std::string body = text;
    ReplaceAll(&body, "SERIAL0", Serial(0));
    ReplaceAll(&body, "SERIAL1", Serial(1));
    ASSERT_TRUE(qctest::WriteTextFile(m_description, body));
    SetEnvironmentVariableW(SIMCARD_DESCRIPTION_VARIABLE, m_description.c_str());
}

void SimCardTest::Start(const std::string& text) {
    Describe(text);
    ZRAPI_INIT_PARAM init = {};
    init.size = sizeof(init);
    init.service_flag = 1;
    std::strcpy(init.log_tag, "@ZRAPI@");
    ASSERT_EQ(ZRApi_SystemInit(&init), ZR_OK) << ReadLog();
    // Set before the device query, so that TearDown shuts the library down even when that query
    // fails.
    m_bStarted = true;
    ASSERT_EQ(ZRApi_GetDeviceinfo(&m_devices, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);
}

ZRAPI_HANDLE SimCardTest::Open(int card) {
    ZRAPI_HANDLE h = nullptr;
    EXPECT_EQ(ZRApi_OpenCard(&h, &m_devices.cards[card]), ZR_OK);
    return h;
}

std::string SimCardTest::ReadLog() const { return qctest::ReadTextFile(m_folder + L"cards.log"); }

std::string SimCardTest::ReadRecord() const { return qctest::ReadTextFile(m_folder + L"cards_send.txt"); }

int SimCardTest::Control(int card, const std::string& args) const {
    return RunBeside(L"simcardctl.exe", Serial(card) + " " + args, 10000);
}

std::string MediaInfoText(ZRAPI_HANDLE card, int port) {
    ZRAPI_VIDEO_INFO v;
    ZRAPI_AUDIO_INFO a;
    int r = ZRApi_GetMediaInfo_2(&v, &a, card, port);
    char text[96];
    if (r) {
        // v and a are not initialised here, so after a failure only the result code is used.
        std::snprintf(text, sizeof(text), "result %d", r);
    } else {
        std::snprintf(text, sizeof(text), "%u %ux%u p%u %u/%u %.2f", v.video_standard, v.width, v.height,
                      v.progressive, v.rate_num, v.rate_den, double(v.frame_rate));
    }
    return text;
}

int RunBeside(const std::wstring& exe, const std::string& args, DWORD timeout_ms) {
    std::wstring path = qctest::BesideThisProgram(exe);
    std::wstring line = L"\"" + path + L"\" " + Widen(args);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!qctest::StartTestProcess(path.c_str(), line, FALSE, 0, &si, &pi)) return -1;
    // Stays -1 on a timeout, the same value as a failed start: the killed program's code 1 is
    // never read.
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

double Seconds() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return double(c.QuadPart) / double(f.QuadPart);
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // A line shorter than the prefix compares unequal, and a final newline adds no empty line
        // because the loop stops at the text's size.
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}
