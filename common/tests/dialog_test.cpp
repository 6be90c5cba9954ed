/*
 * Runs real windows through the dialog and subclassing classes: a modal dialog that closes itself,
 * a child dialog painted with a skin, and a plain window whose messages are counted. The test
 * classes record what happens in their overrides, and the tests read those records after the
 * windows are gone. The texts and controls come from the templates named in the resource header.
 */
#include "common/dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/tests/dialog_test_resource.h"
#include "common/uiskin.h"

namespace {

std::wstring Text(HWND w) {
    wchar_t buf[128] = {};
    GetWindowTextW(w, buf, 128);
    return buf;
}

// A modal dialog that routes its button and a private message through tables and records
// what the template gave it.
class CTestModal : public CDialog {
public:
    CTestModal() : CDialog(IDD_TEST_MODAL) {}
    // Copied while the dialog is open, because its window no longer exists when DoModal returns.
    std::wstring m_strCaption, m_strLabel, m_strButton;
    int m_nClicks = 0;
    LPARAM m_lPrivate = 0;

protected:
    BOOL OnInitDialog() override {
        m_strCaption = Text(Handle());
        m_strLabel = Text(Item(IDC_TEST_LABEL));
        m_strButton = Text(Item(IDC_TEST_BUTTON));
        // Posted, not sent, so both are handled after this function has returned. They arrive in
        // order: the click is counted before the private message ends the dialog. The high word of
        // the command is 0, which is BN_CLICKED.
        PostMessageW(Handle(), WM_COMMAND, IDC_TEST_BUTTON, 0);
        PostMessageW(Handle(), WM_APP + 1, 0, 77);
        return TRUE;
    }
    void OnCommand(int id, int code) override {
        static const COMMAND_ROUTE<CTestModal> kRoutes[] = {{IDC_TEST_BUTTON, &CTestModal::OnButton}};
        // Ids without a route go on to the base class, so its own command handling still works.
        if (!RouteCommand(this, kRoutes, id)) CDialog::OnCommand(id, code);
    }
    bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) override {
        static const MESSAGE_ROUTE<CTestModal> kRoutes[] = {{WM_APP + 1, &CTestModal::OnPrivate}};
        return RouteMessage(this, kRoutes, msg, wparam, lparam, result);
    }

private:
    void OnButton() { ++m_nClicks; }
    INT_PTR OnPrivate(WPARAM, LPARAM lparam) {
        m_lPrivate = lparam;
        // The value comes back as the result of DoModal, which the test compares with 42.
        EndDialog(42);
        return 0;
    }
};

class CTestChild : public CDialog {
public:
    CTestChild() : CDialog(IDD_TEST_CHILD) {}
    bool m_bDestroyed = false;

protected:
    void OnDestroy() override { m_bDestroyed = true; }
};

TEST(DialogTest, ModalTemplateTextsAndRouting) {
    CTestModal dlg;
    EXPECT_EQ(dlg.DoModal(nullptr), 42);
    // The template is UTF-8: the texts arrive exactly.
    EXPECT_EQ(dlg.m_strCaption, L"对话框测试");
    EXPECT_EQ(dlg.m_strLabel, L"端口 – 信号");
    EXPECT_EQ(dlg.m_strButton, L"打开");
    EXPECT_EQ(dlg.m_nClicks, 1);
    EXPECT_EQ(dlg.m_lPrivate, 77);
    EXPECT_EQ(dlg.Handle(), nullptr);
}

TEST(DialogTest, ChildDialogPaintsOnTheSkinAndGoesWithItsObject) {
    UiSkin skin;
    // The skin is set for the class, not for one dialog, and it is a local here; the last line
    // takes it away again before it goes out of scope.
    CDialog::SetSkin(&skin);
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND child = nullptr;
    bool destroyed = false;
    {
        CTestChild dlg;
        ASSERT_TRUE(dlg.Create(parent));
        child = dlg.Handle();
        EXPECT_EQ(GetParent(child), parent);
        EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
        EXPECT_EQ(Text(dlg.Item(IDC_TEST_LABEL)), L"子窗口");
        HDC dc = CreateCompatibleDC(nullptr);
        const UINT kinds[] = {WM_CTLCOLORSTATIC, WM_CTLCOLORBTN, WM_CTLCOLORDLG, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX};
        for (UINT msg : kinds) {
            // Set anew for each message, since the static case leaves the context transparent and
            // would otherwise spoil the check of the next kind.
            SetBkMode(dc, OPAQUE);
            LRESULT brush = SendMessageW(child, msg, WPARAM(dc), LPARAM(dlg.Item(IDC_TEST_LABEL)));
            EXPECT_EQ(HBRUSH(brush), skin.Brush()) << msg;
            EXPECT_EQ(GetBkMode(dc), msg == WM_CTLCOLORSTATIC ? TRANSPARENT : OPAQUE) << msg;
        }
        DeleteDC(dc);
        EXPECT_EQ(skin.Colour(), RGB(160, 160, 160));
        dlg.Destroy();
        // Copied out because the flag goes with the dialog object at the end of this block.
        destroyed = dlg.m_bDestroyed;
        EXPECT_EQ(dlg.Handle(), nullptr);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(child));
    // A dialog object that goes while its window is open takes the window with it.
    {
        CTestChild dlg;
        ASSERT_TRUE(dlg.Create(parent));
        child = dlg.Handle();
    }
    EXPECT_FALSE(IsWindow(child));
    // Destroyed only after both checks: destroying the parent takes its children along and would
    // hide a child that its dialog object had left behind.
    DestroyWindow(parent);
    CDialog::SetSkin(nullptr);
}

class CCountingWindow : public CSubclassedWindow {
public:
    int m_nSetText = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        // Counted and then passed on, so the window's text still changes.
        if (msg == WM_SETTEXT) ++m_nSetText;
        return Default(msg, wparam, lparam);
    }
};

TEST(DialogTest, SubclassedWindowSeesMessagesUntilItGoes) {
    HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CCountingWindow sub;
    ASSERT_TRUE(sub.Attach(w));
    // A second Attach is refused while the first one holds.
    EXPECT_FALSE(sub.Attach(w));
    SetWindowTextW(w, L"x");
    EXPECT_EQ(Text(w), L"x");
    // Reading the text sends other messages than WM_SETTEXT, so the count stays at 1.
    EXPECT_EQ(sub.m_nSetText, 1);
    DestroyWindow(w);
    // The object outlives its window here and has to drop the handle by itself, with no detach
    // call.
    EXPECT_EQ(sub.Handle(), nullptr);
}

}  // namespace
