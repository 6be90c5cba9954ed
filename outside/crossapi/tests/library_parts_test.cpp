/*
 * Checks single parts of the library inside the test process, without client processes. The folder
 * parser and the send retry run on tables of inputs, with lambdas in place of the socket and the
 * wait. The handle table is filled with small counted items, and the exported functions are called
 * directly, some before the library is initialised. Initialisation is state that the whole process
 * shares, so a test that initialises the library also shuts it down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardapi/zrcrossapi.h"
#include "outside/crossapi/crossapi_log.h"
#include "outside/crossapi/handle_table.h"
#include "outside/crossapi/send_when_writable.h"
#include "outside/crossapi/service_link.h"
#include "outside/crossapi/service_locator.h"

namespace {

// A quoted command ends at its closing quote and an unquoted one at the first blank, so arguments
// never reach the folder. What remains is cut at its last backslash; a command without a
// backslash, or with an unclosed quote, has no folder.
TEST(ServiceLocator, TheServiceFolderComesFromItsConfiguredCommand) {
    struct {
        const wchar_t* command;
        const wchar_t* folder;  // NULL: none
    } cases[] = {
        {L"\"C:\\Program Files\\Quorin\\QuorinCardManageService_x64.exe\"", L"C:\\Program Files\\Quorin"},
        {L"\"C:\\kit\\svc.exe\" /run", L"C:\\kit"},
        {L"C:\\kit\\svc.exe -x", L"C:\\kit"},
        {L"  \"D:\\a b\\c\\svc.exe\"", L"D:\\a b\\c"},
        {L"\"C:\\unterminated\\svc.exe", nullptr},
        {L"svc.exe", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : cases) {
        wchar_t folder[MAX_PATH] = L"";
        bool found = ExecutableFolderOfCommand(c.command, folder, MAX_PATH);
        // The printed length tells which command failed; 0 is the empty one.
        EXPECT_EQ(found, c.folder != nullptr) << std::wstring(c.command).size();
        if (found && c.folder) {
            EXPECT_STREQ(folder, c.folder);
        }
    }
    // The folder C:\kit needs six characters and a terminator, which four cannot hold.
    wchar_t tiny[4];
    EXPECT_FALSE(ExecutableFolderOfCommand(L"\"C:\\kit\\svc.exe\"", tiny, 4)) << "a folder longer than the buffer";
}

// A socket that cannot take a datagram now is waited for and tried again, a bounded number of
// times; any other error ends the send at once.
TEST(SendWhenWritable, ADatagramTheSocketCannotTakeNowGoesOnceItCan) {
    const int kTries = 5;
    struct {
        const char* what;
        std::vector<int> answers;  // send's, in turn; the last one repeats
        int result, sends;
    } cases[] = {
        {"sent at once", {0}, 0, 1},
        {"would block twice", {WSAEWOULDBLOCK, WSAEWOULDBLOCK, 0}, 0, 3},
        {"would block for ever", {WSAEWOULDBLOCK}, WSAEWOULDBLOCK, kTries},
        {"another error", {WSAENETUNREACH, 0}, WSAENETUNREACH, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int sends = 0, waits = 0;
        auto send = [&] {
            const size_t at = size_t(sends++);
            // Past the end of the list the last answer repeats: with one WSAEWOULDBLOCK, all five
            // sends read element 0. The 0 after WSAENETUNREACH is reached only by a second send,
            // so a wrong retry would show as success.
            return c.answers[at < c.answers.size() ? at : c.answers.size() - 1];
        };
        EXPECT_EQ(SendWhenWritable(send, [&] { ++waits; }, kTries), c.result);
        EXPECT_EQ(sends, c.sends);
        // With five tries there are four waits: the last refusal is returned without waiting
        // again.
        EXPECT_EQ(waits, c.sends - 1) << "a wait before every send but the first";
    }
}

// An item that counts itself in and out through the caller's integer. The destructor is private,
// so it ends by its references and cannot be a local variable. The integer must outlive the item,
// which is why the tests declare it first.
class CItem : public CRefCounted_t {
public:
    explicit CItem(int* alive) : m_pAlive(alive) { ++*m_pAlive; }

private:
    ~CItem() override { --*m_pAlive; }
    int* m_pAlive;
};

TEST(HandleTable, StaleForeignAndMadeUpHandlesAreRefused) {
    int alive = 0;
    // The two numbers tell the tables' handles apart; with the same number, a card's handle could
    // pass for a capture's.
    THandleTable_t<CItem> cards(1), captures(2);
    TRef_t<CItem> item(new CItem(&alive));
    ZRAPI_HANDLE h = cards.Add(item.Get());
    ASSERT_NE(h, nullptr);
    TRef_t<CItem> found(cards.Find(h));
    EXPECT_EQ(found.Get(), item.Get());

    EXPECT_EQ(captures.Find(h), nullptr) << "a handle of another kind";
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // The values are null, a small integer, and the real handle with one added, with bit 12
    // flipped, and with the top four of its low 32 bits set. Each must be refused without being
    // followed as a pointer.
    for (uintptr_t bad : {uintptr_t(0), uintptr_t(1), v + 1, v ^ 0x1000, v | 0xF0000000u})
        EXPECT_EQ(cards.Find(reinterpret_cast<ZRAPI_HANDLE>(bad)), nullptr) << std::hex << bad;

    TRef_t<CItem> taken(cards.Take(h));
    EXPECT_EQ(taken.Get(), item.Get());
    EXPECT_EQ(cards.Find(h), nullptr) << "a closed handle";
    // The same item goes in again, so only the handle can tell the old entry from the new one.
    ZRAPI_HANDLE again = cards.Add(item.Get());
    EXPECT_NE(again, h) << "the slot's next handle differs";
    EXPECT_EQ(cards.Find(h), nullptr) << "the old handle stays stale";

    cards.Close();
    EXPECT_EQ(cards.Add(item.Get()), nullptr) << "a closed table takes nothing";
}

TEST(HandleTable, HoldsAHandleForEveryPortOfAFullSystemAndRefusesOnceFull) {
    int alive = 0;
    THandleTable_t<CItem> cards(1);
    TRef_t<CItem> item(new CItem(&alive));
    ZRAPI_HANDLE handles[THandleTable_t<CItem>::SLOTS];
    // One item fills all the slots, since the table hands out a handle for each Add and not for
    // each object.
    for (ZRAPI_HANDLE& h : handles) {
        h = cards.Add(item.Get());
        ASSERT_NE(h, nullptr);
    }
    EXPECT_EQ(cards.Add(item.Get()), nullptr) << "full";
    // The refused Add must not have disturbed an entry made before it.
    for (ZRAPI_HANDLE h : handles) EXPECT_EQ(TRef_t<CItem>(cards.Find(h)).Get(), item.Get()) << h;
}

// Needs a process in which the library is not initialised at this point.
TEST(CrossApiExports, CallsBeforeInitAreRefusedWhileTheLoggerIsThere) {
    ZRAPI_HANDLE card = nullptr;
    ZRAPI_CARD_INFO info = {};
    EXPECT_EQ(ZRCrossApi_OpenCard(&card, &info), ZR_ERR_NOT_INITIALISED);
    EXPECT_EQ(ZRCrossApi_StopSend(nullptr), ZR_ERR_NOT_INITIALISED);
    EXPECT_EQ(ZRCrossApi_SystemUninit(nullptr), ZR_ERR_NOT_INITIALISED);
    EXPECT_NE(ZRCrossApi_GetLogger(), nullptr) << "usable whenever the library is loaded";
}

TEST(CrossApiExports, ACardTypeWithoutAModelIsNamedByTheMaker) {
    EXPECT_STREQ(ZRCrossApi_GetCardDescription(6), L"QuorinCard Q3");
    EXPECT_STREQ(ZRCrossApi_GetCardDescription(12345), L"QuorinCard");
}

// A card sends only when one of its ports can; large cards also send 2160 lines.
TEST(CrossApiExports, TheSendStandardsFollowThePortsAndTheCardsSize) {
    ZRAPI_CARD_INFO info = {};
    info.port_count = 2;
    info.ports[0].capture_caps = 1;
    uint32_t count = 99;
    EXPECT_EQ(ZRCrossApi_GetSendVSTDArray(&info, nullptr, 0, &count), 0);
    EXPECT_FALSE(ZRCrossApi_IsSendVSTDSupport(25, &info));
    // Only the second port can send, and that is enough for the whole card.
    info.ports[1].send_caps = 3;
    // The types 1023 and 1024 stand on either side of the limit for large cards; 0x402 is 1026, so
    // it is large too.
    struct {
        uint32_t card_type, count;
    } cards[] = {{6, 38}, {1023, 38}, {1024, 54}, {0x402, 54}};
    for (const auto& c : cards) {
        info.card_type = c.card_type;
        // A null array asks for the count alone, and below a null count asks for the ids alone.
        ASSERT_NE(ZRCrossApi_GetSendVSTDArray(&info, nullptr, 0, &count), 0);
        EXPECT_EQ(count, c.count) << c.card_type;
        uint32_t ids[64] = {};
        ASSERT_NE(ZRCrossApi_GetSendVSTDArray(&info, ids, count, nullptr), 0);
        EXPECT_EQ(ids[0], 1u);
        // The ids run from 1 without a gap at the ends, so id 41 lies beyond a list of 38 and
        // within one of 54.
        EXPECT_EQ(ids[count - 1], count);
        EXPECT_TRUE(ZRCrossApi_IsSendVSTDSupport(25, &info));
        EXPECT_EQ(ZRCrossApi_IsSendVSTDSupport(41, &info) != 0, c.count == 54) << "2160P 25";
        EXPECT_FALSE(ZRCrossApi_IsSendVSTDSupport(0, &info));
        EXPECT_FALSE(ZRCrossApi_IsSendVSTDSupport(VIDEO_STANDARD_ASI, &info));
    }
    uint32_t two[2] = {};
    EXPECT_NE(ZRCrossApi_GetSendVSTDArray(&info, two, 2, nullptr), 0) << "a short array gets the first ids";
    EXPECT_EQ(two[1], 2u);
    EXPECT_EQ(ZRCrossApi_GetSendVSTDArray(nullptr, nullptr, 0, &count), 0);
}

TEST(CrossApiExports, TheUserSetsTheLogLevelThroughTheEnvironment) {
    struct {
        const wchar_t* value;  // NULL: not set
        int level;
    } cases[] = {{L"4", 4}, {L"0", 0}, {L"100", 100}, {L"x", CROSS_LOG_DEFAULT_LEVEL}, {nullptr, CROSS_LOG_DEFAULT_LEVEL}};
    for (const auto& c : cases) {
        // Must come before SystemInit, which reads the variable; a null value removes it, so the
        // last pass also leaves the environment without it.
        SetEnvironmentVariableW(CROSSAPI_LOG_LEVEL_VARIABLE, c.value);
        ZRCrossApi_SystemInit(nullptr);  // reads the level, whether or not a service answers
        EXPECT_EQ(ZRCrossApi_GetDebugInfo()->log_level, c.level) << (c.value ? c.value[0] : L'-');
        ZRCrossApi_SystemUninit(nullptr);
    }
}

}  // namespace
