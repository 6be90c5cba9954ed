/*
 * Runs small host programs as child processes beside the test and judges the server by the text
 * they print and their exit codes. The hosts list devices, follow a card's removal and return,
 * report versions, and load and unload the server. Each test starts its own child with a time
 * limit, then matches lines of the captured output, so the texts here and those the hosts print
 * must change together. The compatibility test reads its answer from a log file instead, whose
 * path it hands over through environment variables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "decklink/tests/decklink_fixture.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"

namespace dlktest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The part of a listing from "device N" up to the next device or the end.
std::string DeviceBlock(const std::string& listing, int index) {
    // The space after the index keeps "device 1 " from matching "device 10 ".
    size_t start = listing.find("device " + std::to_string(index) + " ");
    // An absent device gives an empty block, so the caller's substring checks fail instead of
    // reading another device's lines.
    if (start == std::string::npos) return "";
    // The leading newline ties the match to the start of a line. The last device's block runs to
    // the end of the listing and so includes the closing lines too.
    size_t end = listing.find("\ndevice ", start + 1);
    return listing.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class HostRoadTest : public DeckLinkServiceTest {};

// Only the ports that play out are listed, under their card's port index: not the both-way
// port (1), nor the one that sends without the output interfaces (2).
TEST_F(HostRoadTest, AHostListsThePortsThatPlayOutWithTheirAttributesModesAndStatus) {
    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"dlk_host.exe", L"list", 60000);
    // Asserted before the exit code, since the rest has nothing to judge when the child did not
    // start.
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    const std::string& out = run.output;
    EXPECT_THAT(out, Not(HasSubstr("device 2 "))) << "only the two ports that play out are listed";
    EXPECT_THAT(out, Not(HasSubstr("output none")));
    EXPECT_THAT(out, HasSubstr("end S_FALSE"));

    std::string q3 = DeviceBlock(out, 0);
    EXPECT_THAT(q3, HasSubstr("device 0 model=[0]QuorinCard Q3[3] display=[0]QuorinCard Q3[3]"));
    // The peid joins the subsystem's first four digits, the card and the port: subsys_00065143 on
    // card 0, port 3 gives 0x00060003.
    EXPECT_THAT(q3, HasSubstr("attributes peid=0x60003 toid=0x0 vios=0x2 vocn=0x1 vicn=0x0 aicn=0x1 infd=0"));
    EXPECT_THAT(q3, HasSubstr("dspn [0]QuorinCard Q3[3]"));
    EXPECT_THAT(q3, HasSubstr("vndr Blackmagic Design"));
    EXPECT_THAT(q3, HasSubstr("devh \\\\?\\pci#ven_5143&dev_0006&subsys_00065143&rev_01#4&d1&0&0008#"));
    EXPECT_THAT(q3, HasSubstr("configuration solc=0x00000000 vocn=0x00000000 link=lcsl connection=1"));
    // The temperature needs the card opened by an output, which no query does.
    EXPECT_THAT(q3, HasSubstr("status busy=0x00000000 dtmp=0x80004005 busy=0"));
    EXPECT_THAT(q3, HasSubstr("output yes"));
    EXPECT_THAT(q3, HasSubstr("mode ntsc \"486I 59.94\" 720x486 1001/30000 uppr flags=2"));
    EXPECT_THAT(q3, HasSubstr("mode Hi50 \"1080I 50\" 1920x1080 1000/25000 uppr flags=4"));
    EXPECT_THAT(q3, HasSubstr("mode Hp29 \"1080P 29.97\" 1920x1080 1001/30000 prog flags=4"));
    EXPECT_THAT(q3, HasSubstr("modes 24"));
    // A supported mode prints 1 and the mode that would be used, a refused one its HRESULT:
    // 0x80070057 is E_INVALIDARG. Asking with the unknown mode, iunk, is answered with Hp25.
    EXPECT_THAT(q3, HasSubstr("support Hp25=1/Hp25 Hi50=1/Hi50 4k50=0x80070057 iunk=1/Hp25"));

    std::string uhd = DeviceBlock(out, 1);
    EXPECT_THAT(uhd, HasSubstr("device 1 model=[1]QuorinCard Q4 UHD[0]"));
    // The same composition for card 1, port 0: 0x0402 in the upper half, then 01 and 00.
    EXPECT_THAT(uhd, HasSubstr("attributes peid=0x4020100 toid=0x1 vios=0x2 vocn=0x1 vicn=0x0"));
    EXPECT_THAT(uhd, HasSubstr("mode 4k50 \"2160P 50\" 3840x2160 1000/50000 prog flags=8"));
    EXPECT_THAT(uhd, HasSubstr("modes 40"));
    EXPECT_THAT(uhd, HasSubstr("4k50=1/4k50"));
}

TEST_F(HostRoadTest, DiscoveryReportsTheFixedDeviceSetWhenACardLeavesAndComesBack) {
    qctest::CHILD_RESULT run =
        qctest::RunBesideTest(L"dlk_host.exe", std::wstring(L"discovery ") + kCardAText, 60000);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    // One substring across three lines, so that the order counts and nothing may come between the
    // arrivals.
    EXPECT_THAT(run.output, HasSubstr("install 0x00000000\n"
                                      "arrived [0]QuorinCard Q3[3]\n"
                                      "arrived [1]QuorinCard Q4 UHD[0]\n"));
    // The server's devices are those of its global initialisation: no removal, no new arrival.
    EXPECT_THAT(run.output, HasSubstr("remove 0\nafter remove removed=0 arrived=0\n"));
    EXPECT_THAT(run.output, HasSubstr("add 0\nafter add removed=0 arrived=0\n"));
    EXPECT_THAT(run.output, HasSubstr("callback references 1")) << "the callback was let go";
}

TEST_F(HostRoadTest, TheServerReportsItsApiVersionAndTheHeadersTheirs) {
    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"dlk_host.exe", L"version", 60000);
    // The version number holds one part to a byte from the top: 0x0C, 0x04, 0x02 is 12.4.2. The
    // headers' number ends at 12.4.
    EXPECT_THAT(run.output, HasSubstr("api 0x0C040200 12.4.2 headers 12.4 0x0C040000"));
}

// One host executable, the caller line expected in its log, and the flag expected for it.
struct COPY_CASE {
    const wchar_t* host;
    const char* caller;
    int flag;
};

TEST_F(HostRoadTest, TheHostCompatibilityFlagFollowsTheNameAndVersionOfTheHostExecutable) {
    const COPY_CASE cases[] = {
        {L"dlkhost_vegas21.exe", "caller dlkhost_vegas21.exe, file_ver: 1.0.0.0, product_ver: 21.0.0.0", 0},
        {L"dlkhost_vegas22.exe", "caller dlkhost_vegas22.exe, file_ver: 1.2.3.4, product_ver: 22.0.0.0", 1},
        {L"dlkhost_livex_vegas.exe", "caller dlkhost_livex_vegas.exe, file_ver: 2.1.0.0, product_ver: 5.0.0.0", 1},
        {L"dlkhost_rpcserver.exe", "caller dlkhost_rpcserver.exe, file_ver: 3.2.1.0, product_ver: 2.0.289.0", 1},
        {L"dlkhost_plain.exe", "caller dlkhost_plain.exe, file_ver: 1.0.0.0, product_ver: 7.5.0.0", 0},
    };
    qctest::CTempFolder_t logs(L"dlklog");
    for (const COPY_CASE& c : cases) {
        // A log for each host, so that a line left by an earlier one cannot satisfy the checks.
        std::wstring log = logs.Path() + L"\\" + c.host + L".log";
        SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_FILE", log.c_str());
        SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_LEVEL", L"3");
        qctest::CHILD_RESULT run = qctest::RunBesideTest(c.host, L"version", 60000);
        // Cleared before the assertion, which returns from the test on failure and would leave the
        // variables set for later tests in this process.
        SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_FILE", nullptr);
        SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_LEVEL", nullptr);
        ASSERT_EQ(run.exit_code, 0u) << run.output;
        std::string text = qctest::ReadTextFile(log);
        EXPECT_THAT(text, HasSubstr(c.caller));
        // The space after the digit makes the match exact: 1 does not pass for 10.
        EXPECT_THAT(text, HasSubstr("HostCompatibilityFlag " + std::to_string(c.flag) + " ")) << c.caller;
    }
}

TEST_F(HostRoadTest, TheServerUnloadsOnlyWhenTheHostHoldsNothingOfIt) {
    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"dlk_host.exe", L"canunload", 60000);
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    // Compared as a whole, so that the order of the stages counts. An iterator, a device, a status
    // object or a lock each keeps the server loaded on its own.
    EXPECT_EQ(run.output,
              "iterator can=S_FALSE loaded=1\n"
              "device can=S_FALSE loaded=1\n"
              "status can=S_FALSE loaded=1\n"
              "released can=S_OK loaded=0\n"
              "locked can=S_FALSE loaded=1\n"
              "unlocked can=S_OK loaded=0\n");
}

struct ROUNDS {
    // The value -1 means not read, which the caller tells apart from a real handle count.
    long first_handles = -1, first_threads = -1, last_handles = -1, last_threads = -1;
};

ROUNDS ReadRounds(const std::string& output, const char* what) {
    ROUNDS r;
    size_t at = output.find(std::string(what) + " first ");
    // Parsing starts just behind the name. A blank in the format matches any white space, line
    // ends included, and fields after a mismatch keep their -1.
    if (at != std::string::npos)
        sscanf(output.c_str() + at + strlen(what), " first handles=%ld threads=%ld last handles=%ld threads=%ld",
               &r.first_handles, &r.first_threads, &r.last_handles, &r.last_threads);
    return r;
}

TEST_F(HostRoadTest, AHostThatLoadsUsesAndUnloadsTheServerInALoopKeepsNoHandlesOrThreads) {
    // Its own limit well inside the test's, so that a hung round shows in its output.
    qctest::CHILD_RESULT run = qctest::RunBesideTest(L"dlk_host.exe", L"unload 6", 45000);
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    ROUNDS library = ReadRounds(run.output, "library");
    ROUNDS server = ReadRounds(run.output, "server");
    // Without this, two unread counts of -1 would compare as no growth and pass.
    ASSERT_GT(server.first_handles, 0) << run.output;
    ASSERT_GT(library.first_handles, 0) << run.output;
    EXPECT_EQ(server.last_threads, server.first_threads) << run.output;
    // The client library keeps some handles of every start and stop (measured: 2 a round when
    // stopped by a caller, 4 when stopped from a module's teardown under the loader lock: a
    // thread handle and three events). The server may add nothing of its own to that.
    const long rounds = 5;  // the rounds after the first
    // Six rounds less the first leave five to compare. The division rounds up: a growth of 12
    // handles gives (12 + 4) / 5 = 3 a round, and the server may then grow by (3 + 2) * 5 = 25.
    long library_per_round = (library.last_handles - library.first_handles + rounds - 1) / rounds;
    EXPECT_LE(server.last_handles - server.first_handles, (library_per_round + 2) * rounds) << run.output;
}

}  // namespace
}  // namespace dlktest
