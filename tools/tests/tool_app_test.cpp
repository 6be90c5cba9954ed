// QuorinFlash.exe and QuorinDeviceSet.exe under Wine, in the service's folder (beside its
// simulated card API and description), against the running service: the question, the
// dialogs driven through their controls, what the card was given, and the service afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "outside/cardapi_sim/simcard_control.h"
#include "service/servicecontrol.h"
#include "tests/support/window_driver.h"
#include "tests/support/service_install.h"
#include "tests/support/sim_cards.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"
#include "tools/common/tool_startup.h"

namespace {

// Card 1's serial, kept as a GUID because SimCardCommand addresses the card by it.
const GUID kGalim = {0xC7055A71, 0x0018, 0x4C2E, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0xA8, 0x12}};
// Card 0: type 6 with ports 2 and 4 as outputs; 1: a mode card of build 24.03.22; 2: type 3,
// which has no page. Erases take a tenth of their time (4.5 s on card 0).
const std::string kDescription = qctest::CSimCards_t()
    .Library("flash_time_percent", 10)
    .Card(6, "{C7055A71-0018-4C2E-9A11-00000000A811}").Model("Tool Six").Pci(0x0006, 1, "4&a8&0&0011")
    .PortConfig(0x1A).Versions(0x1234, 0x5).Build(0x22, 0x03, 0x24)
    .Port().Capture(1)
    .Card(0x402, kGalim).Model("Tool Mode").Pci(0x0402, 2, "4&a8&0&0012")
    .PortConfig(0x13).Build(0x22, 0x03, 0x24)
    .Port().Send(3)
    .Card(3, "{C7055A71-0018-4C2E-9A11-00000000A813}").Model("Tool Three").Pci(0x0003, 1, "4&a8&0&0013")
    .Port().Capture(1)
    .Text();

const wchar_t kQuestion[] = L"本程序需要独占板卡资源并清除所有对板卡的调用，请确认已关闭所有使用板卡的应用程序，是否继续";

bool ServiceRunning() { return qctest::QueryServiceState() == SERVICE_RUNNING; }

// Works on another process's button, since BM_GETCHECK carries no pointers.
bool Checked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Each test gets a freshly installed, running service and starts a tool from that service's
// folder. The tool is driven from outside through window messages, and results are read back from
// control texts and from the files the simulated cards write there.
class ToolAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_service.reset(new qctest::CServiceInstall_t(kDescription));
        ASSERT_TRUE(m_service->Start()) << "the service did not become ready";
        // Set before a test starts the tool, so that the child process can inherit it; the tool
        // then writes its shutdown request to this file.
        SetEnvironmentVariableW(L"QCTOOL_SHUTDOWN_RECORD", ShutdownRecord().c_str());
    }
    void TearDown() override {
        // The tool runs from the service's folder, so it has to end before the installation is
        // released.
        m_app.Kill();
        SetEnvironmentVariableW(L"QCTOOL_SHUTDOWN_RECORD", nullptr);
        m_service.reset();
    }

    std::wstring File(const wchar_t* name) const { return m_service->Folder() + L"\\" + name; }
    std::wstring ShutdownRecord() const { return File(L"shutdown.txt"); }
    // The port byte part of what the card keeps.
    std::string PortRecord(int card) const {
        const std::string text = qctest::ReadTextFile(File((L"simcard_card" + std::to_wstring(card) + L".txt").c_str()));
        const size_t at = text.find("port_config=");
        // Without the key the whole text comes back, so a failed comparison shows what the file
        // held. The rest is compared up to its end, newline included.
        return at == std::string::npos ? text : text.substr(at);
    }

    // Starts the tool from the service's folder and answers its question.
    HWND StartTool(const wchar_t* exe, int answer, int main_child, const wchar_t* question = kQuestion) {
        const std::wstring path = File(exe);
        // EXPECT is used because gtest's ASSERT macros need a void function; callers therefore
        // check the returned handle themselves.
        EXPECT_TRUE(CopyFileW(qctest::BesideThisProgram(exe).c_str(), path.c_str(), FALSE));
        EXPECT_TRUE(m_app.Start(path));
        HWND box = qctest::WaitForDialog(m_app.Id(), IDYES, question, 20000);
        EXPECT_TRUE(box) << "no question";
        if (!box) return nullptr;
        qctest::PostClick(box, answer);
        // A declined tool opens no main dialog, so there is nothing to wait for and main_child is
        // not used.
        if (answer != IDYES) return nullptr;
        HWND main = qctest::WaitForDialog(m_app.Id(), main_child, L"", 20000);
        EXPECT_TRUE(main) << "no main dialog";
        return main;
    }

    // Answers the message box showing text with the button.
    void Answer(const std::wstring& text, int button) {
        HWND box = qctest::WaitForDialog(m_app.Id(), button, text, 20000);
        ASSERT_TRUE(box) << "no box showing the text";
        qctest::PostClick(box, button);
        // Waits up to 2 s for the box to go, so that a later search does not find the old one.
        for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(20);
    }

    void CloseTool(HWND main) {
        PostMessageW(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(m_app.Wait(20000)) << "the tool did not end";
        // The tool's process may end before the service is up again, so the service gets up to 10
        // s.
        for (int i = 0; i < 100 && !ServiceRunning(); ++i) Sleep(100);
        EXPECT_TRUE(ServiceRunning()) << "started again at exit";
    }

    std::unique_ptr<qctest::CServiceInstall_t> m_service;
    qctest::CChildProcess_t m_app;
};

}  // namespace

TEST_F(ToolAppTest, DeclinedQuestionLeavesTheServiceRunning) {
    StartTool(L"QuorinDeviceSet.exe", IDNO, 0);
    ASSERT_TRUE(m_app.Wait(20000));
    EXPECT_TRUE(ServiceRunning());
    // Looks for the trace that initialising the card API in tool mode would leave in the card log.
    EXPECT_EQ(m_service->ReadCardLog().find("tool 1"), std::string::npos) << "the card API was not initialised";
}

TEST_F(ToolAppTest, FlashSpeaksTheConfiguredLanguage) {
    // 1033 is the Windows language id of US English. It is written before the tool starts, and the
    // question already has to appear in that language.
    ASSERT_TRUE(WritePrivateProfileStringW(L"COMM_PARAM", L"lang", L"1033", File(L"CardConfig.ini").c_str()));
    // The shipped English dictionary, beside the program as the build puts it.
    CreateDirectoryW(File(L"Dictionary").c_str(), nullptr);
    CreateDirectoryW(File(L"Dictionary\\en-US").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(qctest::BesideThisProgram(L"Dictionary\\en-US\\QuorinFlash.xml").c_str(),
                          File(L"Dictionary\\en-US\\QuorinFlash.xml").c_str(), FALSE));
    ASSERT_TRUE(qctest::WriteTextFile(File(L"small.bin"), std::string(64, 'x')));
    HWND main = StartTool(L"QuorinFlash.exe", IDYES, 1003,
                          L"This program needs the cards to itself and ends every use of them. Make sure that every "
                          L"application that uses the cards is closed. Continue?");
    ASSERT_TRUE(main);
    // A message of the dialog, and one with a caption of its own after a flash of card 2,
    // whose erase takes 1.1 s.
    const auto expect_box = [&](const wchar_t* caption, const wchar_t* text, int button) {
        HWND box = qctest::WaitForDialog(m_app.Id(), button, text, 20000);
        ASSERT_TRUE(box) << "no box showing the text";
        EXPECT_EQ(qctest::WindowText(box), caption);
        qctest::PostClick(box, button);
        for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(20);
    };
    // No path has been entered yet, so the click must end in the message that the file cannot be
    // opened.
    qctest::PostClick(main, 1002);
    expect_box(L"QuorinFlash", L"The file cannot be opened.", IDOK);
    HWND list = GetDlgItem(main, 1003);
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the notification is posted by hand; without it the
    // dialog would not learn of the new card.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(1003, LBN_SELCHANGE), LPARAM(list));
    SetWindowTextW(GetDlgItem(main, 1000), File(L"small.bin").c_str());
    qctest::PostClick(main, 1002);
    expect_box(L"Firmware updated", L"Shut down the operating system and switch the computer off now?", IDNO);
    // Answering No must leave no shutdown request behind.
    EXPECT_EQ(qctest::ReadTextFile(ShutdownRecord()), "");
    CloseTool(main);
}

// Walks through the three cards in one session, since each selection must also hide the page of
// the card before it. Saves are judged by the record file the simulated card writes, not by the
// dialog alone.
TEST_F(ToolAppTest, DeviceSetShowsEachCardsPageAndSavesOnlyWhatTheCardTook) {
    HWND main = StartTool(L"QuorinDeviceSet.exe", IDYES, 1003);
    ASSERT_TRUE(main);
    EXPECT_FALSE(ServiceRunning()) << "the service gave up the cards";
    HWND list = GetDlgItem(main, 1001);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(qctest::WindowText(GetDlgItem(main, 1002)),
              L"Card hardware ver: 1.2.3.4   sub_ver: 0x5   build: 24.03.22");

    // Card 0: 0x1A shows ports 2 and 4 out; port 3 changed to out saves 0x1E.
    HWND page = GetParent(qctest::FindDescendant(main, 1021));
    ASSERT_TRUE(page && IsWindowVisible(page));
    // The buttons come in pairs, in and out, for ports 2, 3 and 4, which are bits 1, 2 and 3. 0x1A
    // has bits 1 and 3 set, so 1021 and 1025 (out) are checked and port 3 shows 1022 (in).
    EXPECT_TRUE(Checked(page, 1021) && Checked(page, 1022) && Checked(page, 1025));
    EXPECT_FALSE(Checked(page, 1020) || Checked(page, 1023) || Checked(page, 1024));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, 1003)));
    // Sent, so the button has changed before Save is handled. Save itself is posted, because its
    // message box would keep a sent click from returning.
    SendMessageW(GetDlgItem(page, 1023), BM_CLICK, 0, 0);
    qctest::PostClick(main, 1003);
    Answer(L"完成", IDOK);
    // Port 3 adds bit 2: 0x1A | 0x04 = 0x1E. Bit 4, which these buttons do not show, must survive
    // the save.
    EXPECT_EQ(PortRecord(0), "port_config=0x1E\n");

    // Card 1: output mode from 0x13; a refused write shows the error and keeps output mode.
    const auto select = [&](int index) {
        SendMessageW(list, LB_SETCURSEL, index, 0);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(1001, LBN_SELCHANGE), LPARAM(list));
        // A posted message gives no sign of completion, so the dialog gets a moment to switch
        // pages.
        Sleep(300);
    };
    select(1);
    HWND mode = GetParent(qctest::FindDescendant(main, 1017));
    ASSERT_TRUE(mode && IsWindowVisible(mode));
    EXPECT_FALSE(IsWindowVisible(page));
    EXPECT_TRUE(Checked(mode, 1017));
    // Makes one configuration write fail with code 21: the first save below shows that number, and
    // the second goes through.
    ASSERT_EQ(SimCardCommand(kGalim, "fail config 21 1"), 0);
    SendMessageW(GetDlgItem(mode, 1016), BM_CLICK, 0, 0);
    qctest::PostClick(main, 1003);
    Answer(L"保存失败 (21)", IDOK);
    EXPECT_TRUE(Checked(mode, 1017)) << "the page shows the byte the card kept";
    // The refused write must leave nothing in the card's record.
    EXPECT_EQ(qctest::ReadTextFile(File(L"simcard_card1.txt")), "");
    // The failed save put the page back to output mode, so the other mode has to be chosen again
    // before the second try.
    SendMessageW(GetDlgItem(mode, 1016), BM_CLICK, 0, 0);
    qctest::PostClick(main, 1003);
    Answer(L"完成", IDOK);
    EXPECT_EQ(PortRecord(1), "port_config=0x00\n");

    // Card 2 has no page: Save is disabled and no page shows.
    select(2);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, 1003)));
    EXPECT_FALSE(IsWindowVisible(mode));
    CloseTool(main);
}

// Follows one flash of card 0 from a refused empty file to the finished image, trying to close the
// dialog and end the session while it runs, and then writes a new serial.
TEST_F(ToolAppTest, FlashWritesTheImageRefusesAnEmptyOneAndWritesASerial) {
    const std::wstring image_path = File(L"image.bin");
    std::string image(100000, '\0');
    // 13 is odd, so the first term runs through all 256 byte values before repeating, and i / 512
    // shifts each 512-byte block by one. The image has 196 blocks, fewer than 256, so no two start
    // alike and a misplaced block would show.
    for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 13 + i / 512);
    ASSERT_TRUE(qctest::WriteTextFile(image_path, image));
    ASSERT_TRUE(qctest::WriteTextFile(File(L"empty.bin"), ""));

    HWND main = StartTool(L"QuorinFlash.exe", IDYES, 1003);
    ASSERT_TRUE(main);
    EXPECT_FALSE(ServiceRunning());
    EXPECT_EQ(qctest::WindowText(GetDlgItem(main, 1007)),
              L"Card hardware ver: 1.2.3.4\tsub ver: 0x5, build: 24.03.22");
    EXPECT_EQ(qctest::WindowText(GetDlgItem(main, 1005)), L"Device SN : C7055A71-0018-4C2E-9A11-00000000A811");

    SetWindowTextW(GetDlgItem(main, 1000), (File(L"empty.bin")).c_str());
    qctest::PostClick(main, 1002);
    Answer(L"固件映像为空或大于板卡的 Flash ROM。", IDOK);

    SetWindowTextW(GetDlgItem(main, 1000), image_path.c_str());
    qctest::PostClick(main, 1002);
    // The erase of card 0 takes about 4.5 s, so after 1 s the checks below still fall within the
    // write.
    Sleep(1000);  // erasing
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, 1002)));
    // Starts at 1 so that a reply that was not filled in cannot pass for a refusal. The 5 s
    // timeout keeps a hung dialog from blocking the test.
    DWORD_PTR end_session = 1;
    ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &end_session));
    EXPECT_EQ(end_session, 0u) << "the session's end is refused while the card is written";
    PostMessageW(main, WM_CLOSE, 0, 0);
    Answer(L"请等待当前的 Flash Rom 完成", IDOK);
    EXPECT_TRUE(IsWindow(main)) << "closing is refused while the card is written";
    // This box comes when the flash is done, so the wait of up to 20 s also covers the rest of the
    // erase and the write.
    Answer(L"是否立即关闭操作系统并关闭计算机电源?", IDYES);
    EXPECT_EQ(qctest::ReadTextFile(ShutdownRecord()), "poweroff\n") << "the operator's choice, through the seam";
    std::string padded = image;
    // 100000 / 64 = 1562.5, rounded up to 1563 blocks of 64 bytes, gives 100032.
    padded.resize(100032, '\0');
    EXPECT_TRUE(qctest::ReadTextFile(File(L"simcard_card0_flash.bin")) == padded) << "the image, padded to 64";
    EXPECT_EQ(qctest::WindowText(GetDlgItem(main, 1009)), L"100.00%");
    EXPECT_EQ(qctest::WindowText(GetDlgItem(main, 1008)), L"Idle...");
    // Once the flash is over, the button disabled during the write must work again.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, 1002)));

    qctest::PostClick(main, 1006);
    Answer(L"更新成功", IDOK);
    const std::wstring line = qctest::WindowText(GetDlgItem(main, 1005));
    EXPECT_NE(line, L"Device SN : C7055A71-0018-4C2E-9A11-00000000A811");
    const std::string record = qctest::ReadTextFile(File(L"simcard_card0.txt"));
    // The serial is read as 36 characters from offset 8, so the record needs at least 44; a
    // shorter one would put the iterators below out of range.
    ASSERT_GE(record.size(), 44u);
    EXPECT_EQ(std::wstring(L"Device SN : ") + std::wstring(record.begin() + 8, record.begin() + 44), line)
        << "the serial the card holds is the one shown";
    CloseTool(main);
}
