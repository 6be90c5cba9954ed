// The card list both tools fill: a card whose object cannot be made is listed as unavailable.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "cardapi/zrapi.h"
#include "outside/cardapi_sim/simcard_control.h"
#include "tests/support/test_process.h"
#include "tools/common/card_lines.h"
#include "tools/tests/tool_sim_cards.h"

TEST(CardLinesTest, MissingObjectIsListedAsUnavailable) {
    qctest::CTempFolder_t folder(L"cardlines");
    ASSERT_TRUE(StartToolCards(folder.Path(), 2, 0));
    // Set before CreateCardObjects runs, so that making the first card's object fails.
    ASSERT_EQ(SimCardCommand(ToolCardSerial(0), "fail create 4 1"), 0);
    HWND list = CreateWindowExW(0, L"LISTBOX", L"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(list);
    std::vector<IZRMaintance*> cards = CreateCardObjects(list);
    // The failed card keeps its slot as a null pointer, so a list line and its object share one
    // index.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0], nullptr);
    ASSERT_NE(cards[1], nullptr);
    wchar_t line[96];
    // LB_GETTEXT takes no buffer size, so the buffer must be large enough for the line.
    SendMessageW(list, LB_GETTEXT, 0, LPARAM(line));
    EXPECT_STREQ(line, L"Card 0 (unavailable)");
    SendMessageW(list, LB_GETTEXT, 1, LPARAM(line));
    EXPECT_STREQ(line, ZRApi_GetCardDescription(6));
    CardVersionLine(nullptr, kFlashVersionFormat, line, 96);
    EXPECT_STREQ(line, L"No Card!");
    // Only the second card has an object to release, and it goes before the API is shut down.
    cards[1]->Release();
    DestroyWindow(list);
    ZRApi_SystemUninit();
    SetEnvironmentVariableW(L"QCSIM_DESCRIPTION", nullptr);
}
