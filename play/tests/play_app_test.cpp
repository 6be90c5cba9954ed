// QuorinPlay under Wine against the real service and the simulated cards, driven through its
// windows' messages and read back from its controls and the screen's pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outside/cardapi_sim/simcard_control.h"
#include "play/tests/play_app_fixture.h"
#include "tests/support/sim_cards.h"
#include "tests/support/text_file.h"

namespace {

using qctest::ComboLines;
using qctest::ProcessDialogs;
using qctest::ScreenRect;
using qctest::WaitFor;
using qctest::WindowClass;
using qctest::WindowText;

// Card A: two capture ports (1080P 25, 1080I 50) and a send port. Card B: send ports only.
const GUID kCardA = {0xC7055A71, 0x0016, 0x4C2E, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0xA6, 0x01}};
const std::string kDescription = qctest::CSimCards_t()
    .Card(6, kCardA).Model("Play Q3").Pci(0x0006, 1, "4&a6&0&0008")
    .Port().Capture(1).Signal(25)
    .Port().Capture(1).Send(3).Signal(17)
    .Port().Send(3)
    .Card(0x402, "{C7055A71-0016-4C2E-9A11-00000000A602}").Model("Play Send").Pci(0x0402, 2, "4&a7&0&0010")
    .Port().Send(3)
    .Port().Send(1)
    .Text();

// The channel views (child dialogs of the main dialog) with where each was when it was read,
// in grid order (row by row); a view that has gone meanwhile is left out. The program moves
// the views into their grid while a test looks, so each place is read once and the copies
// sorted.
struct CHANNEL_VIEW {
    RECT place;
    HWND view;
};

std::vector<CHANNEL_VIEW> ChannelPlaces(HWND main) {
    std::vector<CHANNEL_VIEW> found;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        CHANNEL_VIEW v = {{}, c};
        if (WindowClass(c) == L"#32770" && ScreenRect(c, &v.place)) found.push_back(v);
    }
    std::stable_sort(found.begin(), found.end(), [](const CHANNEL_VIEW& a, const CHANNEL_VIEW& b) {
        return a.place.top != b.place.top ? a.place.top < b.place.top : a.place.left < b.place.left;
    });
    return found;
}

std::vector<HWND> Channels(HWND main) {
    std::vector<HWND> views;
    for (const CHANNEL_VIEW& v : ChannelPlaces(main)) views.push_back(v.view);
    return views;
}

// Whether that many views stand in their grid: no two at the same place (each is made at the
// template's place and then moved).
bool ChannelsLaidOut(HWND main, size_t count) {
    const std::vector<CHANNEL_VIEW> views = ChannelPlaces(main);
    if (views.size() != count) return false;
    for (size_t i = 1; i < views.size(); ++i) {
        const RECT &a = views[i - 1].place, &b = views[i].place;
        if (a.left == b.left && a.top == b.top) return false;
    }
    return true;
}

// Pixels of a screen rectangle, top-down rows of 0x00RRGGBB.
struct SCREEN_PIXELS {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// No pixels (width and height 0) for an empty rectangle or a screen that could not be read.
SCREEN_PIXELS ReadScreen(const RECT& r) {
    SCREEN_PIXELS s;
    if (r.right <= r.left || r.bottom <= r.top) return s;
    s.width = r.right - r.left;
    s.height = r.bottom - r.top;
    s.px.assign(size_t(s.width) * size_t(s.height), 0);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, s.width, s.height);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, s.width, s.height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = s.width;
    bi.bmiHeader.biHeight = -s.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    const bool read = GetDIBits(mem, bmp, 0, UINT(s.height), s.px.data(), &bi, DIB_RGB_COLORS) == s.height;
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return read ? s : SCREEN_PIXELS();
}

int R(uint32_t c) { return int(c >> 16 & 0xFF); }
int G(uint32_t c) { return int(c >> 8 & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }
bool Near(uint32_t c, int r, int g, int b, int tolerance = 24) {
    return std::abs(R(c) - r) <= tolerance && std::abs(G(c) - g) <= tolerance && std::abs(B(c) - b) <= tolerance;
}

// The 75 % bars across the middle row of a picture: white, yellow, cyan, ..., blue (the black
// one holds the meters).
bool ShowsColourBars(const SCREEN_PIXELS& s) {
    if (s.width < 16 || s.height < 1) return false;
    const int y = s.height / 2;
    auto bar = [&](int i) { return s.At((2 * i + 1) * s.width / 16, y); };
    return Near(bar(0), 191, 191, 191) && Near(bar(1), 191, 191, 0) && Near(bar(2), 0, 191, 191) &&
           Near(bar(6), 0, 0, 191);
}

// The bars in a view, where it stands now.
bool ShowsColourBarsIn(HWND display) {
    RECT r;
    return ScreenRect(display, &r) && ShowsColourBars(ReadScreen(r));
}

bool IsFullScreen(HWND display) {
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT r;
    return ScreenRect(display, &r) && EqualRect(&screen, &r) != FALSE;
}

// Whether the window has the main window's size for the screen: 0.57 x 0.68 of it.
bool HasMainSize(HWND main) {
    RECT r;
    return ScreenRect(main, &r) && r.right - r.left == int(GetSystemMetrics(SM_CXSCREEN) * 0.57) &&
           r.bottom - r.top == int(GetSystemMetrics(SM_CYSCREEN) * 0.68);
}

// Lit slots (green or yellow runs) of a meter bar's column, counted from the bottom, and
// whether a grey hold bar stands above them.
void ReadMeter(const SCREEN_PIXELS& s, int x, int top, int bottom, int* lit, bool* hold) {
    *lit = 0;
    *hold = false;
    bool in_slot = false;
    int last_slot_row = bottom;
    for (int y = bottom - 1; y >= top; --y) {
        uint32_t c = s.At(x, y);
        bool slot = G(c) > 120 && R(c) < 60 + 150 * (G(c) > 150 && R(c) > 150) && B(c) < 60;
        if (slot && !in_slot) ++*lit;
        if (slot) last_slot_row = y;
        in_slot = slot;
        if (!slot && y < last_slot_row && Near(c, 119, 119, 119, 20)) *hold = true;
    }
}

// A window text for a failure message (its ASCII letters).
std::string Ascii(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Every visible control of the main window inside its client area, and no two meeting.
void ExpectControlsInsideAndApart(HWND main, const std::string& at) {
    RECT client;
    ASSERT_TRUE(GetClientRect(main, &client)) << at << ": the main window has gone";
    std::vector<std::pair<RECT, std::string>> seen;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        RECT r, overlap;
        EXPECT_TRUE(qctest::RectIn(c, main, &r)) << at << ": control " << GetDlgCtrlID(c) << " has gone";
        const std::string name = std::to_string(GetDlgCtrlID(c)) + " " + Ascii(WindowText(c)) + " " + Text(r);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
            << at << ": " << name << " outside the client area " << Text(client);
        for (const auto& other : seen)
            EXPECT_FALSE(IntersectRect(&overlap, &r, &other.first)) << at << ": " << name << " meets " << other.second;
        seen.push_back({r, name});
    }
    EXPECT_EQ(seen.size(), 7u) << at << ": the bar's five controls and two channels";
}

class PlayAppTest : public CPlayAppFixture {
protected:
    PlayAppTest() : CPlayAppFixture(kDescription.c_str()) {}

    // Starts the program and waits for its main dialog with its first card.
    HWND Start(qctest::CChildProcess_t& app, int lang, bool want_channels = true) {
        return StartApp(app, lang, [want_channels](HWND main) { return !want_channels || ChannelsLaidOut(main, 2); });
    }
};

TEST_F(PlayAppTest, ListsCardsAndShowsEveryCapturePortLive) {
    HWND main = Start(m_app, 1033);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(ComboLines(GetDlgItem(main, 1002)), (std::vector<std::wstring>{L"(0) QuorinCard Q3", L"(1) QuorinCard Q4 UHD"}));
    EXPECT_EQ(WindowText(main), L"QuorinPlay capture and output test");
    EXPECT_EQ(WindowText(GetDlgItem(main, 1001)), L"SDK version: " QC_KIT_VERSION_TEXT);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, 1002)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, 1003)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, 1004)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, 1005)));
    std::vector<HWND> channels = Channels(main);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(WindowText(GetDlgItem(channels[0], 1050)), L"Port 1 - ");
    EXPECT_EQ(WindowText(GetDlgItem(channels[1], 1050)), L"Port 2 - ");
    EXPECT_TRUE(WaitFor([&] { return WindowText(GetDlgItem(channels[1], 1051)) == L"1080I 50"; }));
    EXPECT_EQ(WindowText(GetDlgItem(channels[0], 1051)), L"1080P 25");
    // Two channels: a 2 x 1 grid in a window of 0.57 x 0.68 of the screen.
    EXPECT_TRUE(HasMainSize(main));
    RECT first, second;
    ASSERT_TRUE(ScreenRect(channels[0], &first) && ScreenRect(channels[1], &second));
    EXPECT_LT(first.right, second.left + 1);
    EXPECT_EQ(first.top, second.top);
    for (HWND channel : channels) {
        HWND display = GetDlgItem(channel, 20000);
        ASSERT_NE(display, nullptr);
        EXPECT_TRUE(WaitFor([&] { return ShowsColourBarsIn(display); })) << "no colour bars in the view";
    }

    // Full screen: the bars, and the meters of the tone (-12 dB and -18 dB: 20 and 17 slots)
    // with their hold bars.
    HWND display = GetDlgItem(channels[0], 20000);
    PostMessageW(display, WM_LBUTTONDBLCLK, 0, 0);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ASSERT_TRUE(WaitFor([&] { return IsFullScreen(display) && !IsWindowVisible(main); }));
    ASSERT_TRUE(WaitFor([&] { return ShowsColourBars(ReadScreen(screen)); }));
    SCREEN_PIXELS full = ReadScreen(screen);
    const int H = screen.bottom, W = screen.right;
    const int bottom = H - H / 8, top = bottom - 6 * (H / 10);
    int lit1 = 0, lit2 = 0;
    bool hold1 = false, hold2 = false;
    ReadMeter(full, W - 5 - 10 - 15 + 5, top, bottom, &lit1, &hold1);
    ReadMeter(full, W - 5 - 10 + 5, top, bottom, &lit2, &hold2);
    EXPECT_EQ(lit1, 20);
    EXPECT_EQ(lit2, 17);
    EXPECT_TRUE(hold1);
    EXPECT_TRUE(hold2);
    PostMessageW(display, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) && GetParent(display) == channels[0]; }));
}

// At the harness's screen size (QC_SCREEN), in the window's own size and in every size it can
// be given down to its smallest.
TEST_F(PlayAppTest, MainDialogLayoutKeepsEveryControlInsideAndApart) {
    HWND main = Start(m_app, 1033);
    ASSERT_NE(main, nullptr);
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
    ASSERT_TRUE(WaitFor([&] { return HasMainSize(main); }));
    ExpectControlsInsideAndApart(main, "its own size");
    for (int width = W; width > 0; width -= W / 24) {
        for (int height : {H, H / 3, 1}) {
            SetWindowPos(main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RECT r;
            ASSERT_TRUE(ScreenRect(main, &r)) << "the main window has gone";
            ExpectControlsInsideAndApart(main, "window " + Text(r));
        }
    }
}

TEST_F(PlayAppTest, SignalChangeRestartsTheCaptureAtTheNewStandard) {
    HWND main = Start(m_app, 1033);
    ASSERT_NE(main, nullptr);
    std::vector<HWND> channels = Channels(main);
    ASSERT_EQ(channels.size(), 2u);
    HWND label = GetDlgItem(channels[0], 1051);
    ASSERT_TRUE(WaitFor([&] { return WindowText(label) == L"1080P 25"; })) << Ascii(WindowText(label));
    ASSERT_EQ(SimCardCommand(kCardA, "signal 0 2"), 0);
    EXPECT_TRUE(WaitFor([&] { return WindowText(label) == L"576I 50"; }));
    std::string status;
    EXPECT_TRUE(WaitFor([&] {
        SimCardCommand(kCardA, "status", &status);
        return status.find("p0:signal=2,capturing=1") != std::string::npos;
    })) << status;
    HWND display = GetDlgItem(channels[0], 20000);
    EXPECT_TRUE(WaitFor([&] { return ShowsColourBarsIn(display); }));
    // Enlarged to full screen, the frame counter that the card stamps into the first pixels
    // of each frame shows in the top-left corner and changes from frame to frame.
    PostMessageW(display, WM_LBUTTONDBLCLK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return IsFullScreen(display); }));
    const RECT corner = {1, 1, 3, 2};
    ASSERT_TRUE(WaitFor([&] { return ShowsColourBars(ReadScreen({0, 0, GetSystemMetrics(SM_CXSCREEN), 64})); }));
    std::vector<uint32_t> first = ReadScreen(corner).px;
    ASSERT_FALSE(first.empty()) << "the screen could not be read";
    EXPECT_TRUE(WaitFor([&] { return ReadScreen(corner).px != first; }, 5000)) << "the picture does not change";
    PostMessageW(display, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsFullScreen(display); }));
    // No signal: the dictionary's text, and the view still captures once a signal returns.
    ASSERT_EQ(SimCardCommand(kCardA, "signal 0 0"), 0);
    EXPECT_TRUE(WaitFor([&] { return WindowText(label) == L"No signal"; }));
    ASSERT_EQ(SimCardCommand(kCardA, "signal 0 25"), 0);
    EXPECT_TRUE(WaitFor([&] { return WindowText(label) == L"1080P 25"; }));
}

TEST_F(PlayAppTest, CardRemovedAndAddedReopensTheList) {
    HWND main = Start(m_app, 1033);
    ASSERT_NE(main, nullptr);
    HWND combo = GetDlgItem(main, 1002);
    // With its channels the window is sized to the monitor only after they are made.
    ASSERT_TRUE(WaitFor([&] { return HasMainSize(main); }));
    RECT before;
    ASSERT_TRUE(ScreenRect(main, &before));
    ASSERT_EQ(SimCardCommand(kCardA, "remove"), 0);
    // Only the send-only card is left: it opens with no channel and the output test enabled.
    EXPECT_TRUE(WaitFor([&] { return ComboLines(combo) == std::vector<std::wstring>{L"(0) QuorinCard Q4 UHD"}; }));
    EXPECT_TRUE(WaitFor([&] { return Channels(main).empty() && IsWindowEnabled(GetDlgItem(main, 1004)); }));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, 1005)));
    RECT after;
    EXPECT_TRUE(ScreenRect(main, &after) && EqualRect(&before, &after));
    ASSERT_EQ(SimCardCommand(kCardA, "add"), 0);
    ASSERT_TRUE(WaitFor([&] { return ComboLines(combo).size() == 2 && ChannelsLaidOut(main, 2); }));
    EXPECT_EQ(ComboLines(combo)[0], L"(0) QuorinCard Q3");
    const std::vector<HWND> channels = Channels(main);
    ASSERT_FALSE(channels.empty());
    HWND display = GetDlgItem(channels[0], 20000);
    EXPECT_TRUE(WaitFor([&] { return ShowsColourBarsIn(display); }));
}

TEST_F(PlayAppTest, SecondInstanceFindsTheFirstAndEnds) {
    ASSERT_NE(Start(m_app, 1033), nullptr);
    qctest::CChildProcess_t second;
    ASSERT_TRUE(second.Start(m_folder.Path() + L"\\QuorinPlay.exe"));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        std::vector<HWND> w = ProcessDialogs(second.Id());
        box = w.empty() ? nullptr : w[0];
        return box != nullptr;
    }));
    EXPECT_EQ(GetDlgItem(box, 1002), nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), L"QuorinPlay is already running.");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(second.Wait(20000));
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_FALSE(m_app.Wait(0));
}

TEST_F(PlayAppTest, DictionaryTranslatesTheWindows) {
    const struct {
        int lang;
        const char* custom_en;  // a dictionary of the test's own for en-US, or NULL
        const wchar_t *caption, *open, *close, *no_signal_port;
    } cases[] = {
        {2052, nullptr, L"QuorinPlay 采集与输出测试", L"打开", L"关闭", L"端口 1 - "},
        {1028, nullptr, L"QuorinPlay 擷取與輸出測試", L"開啟", L"關閉", L"埠 1 - "},
        {1033, nullptr, L"QuorinPlay capture and output test", L"Open", L"Close", L"Port 1 - "},
        // Missing entries leave the resource texts (and an empty caption and port word).
        {1033, "<d><window id=\"102\"><control id=\"1003\" caption=\"Only open\"/></window></d>", L"", L"Only open",
         L"关闭", L" 1 - "},
        // A malformed file leaves all of them.
        {1033, "<d><window id=\"102\" caption=\"x\"></d>", L"", L"打开", L"关闭", L" 1 - "},
    };
    for (const auto& c : cases) {
        if (c.custom_en) {
            ASSERT_TRUE(qctest::WriteTextFile(m_folder.Path() + L"\\Dictionary\\en-US\\QuorinPlay.xml", c.custom_en));
        }
        qctest::CChildProcess_t app;
        HWND main = Start(app, c.lang);
        ASSERT_NE(main, nullptr) << c.lang;
        // A program still busy opening its card is taken for hung and answers no text yet.
        WaitFor([&] { return !WindowText(GetDlgItem(main, 1003)).empty(); });
        EXPECT_EQ(WindowText(main), c.caption) << c.lang;
        EXPECT_EQ(WindowText(GetDlgItem(main, 1003)), c.open) << c.lang;
        EXPECT_EQ(WindowText(GetDlgItem(main, 1004)), c.close) << c.lang;
        std::vector<HWND> channels = Channels(main);
        ASSERT_EQ(channels.size(), 2u);
        // A view shows before its port is set up: its label follows.
        HWND port = GetDlgItem(channels[0], 1050);
        EXPECT_TRUE(WaitFor([&] { return WindowText(port) == c.no_signal_port; })) << c.lang;
        Quit(app);
    }
}

}  // namespace
