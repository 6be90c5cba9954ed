// QuorinDeviceSet.exe: the hand-over of the cards and the settings dialog.
#include <windows.h>

#include "common/dialog.h"
#include "tools/common/tool_startup.h"
#include "tools/deviceset/deviceset_dialog.h"

namespace {

void RunDialog(void*) {
    CZRDeviceSetDlg dlg;
    dlg.DoModal(nullptr);
}

}  // namespace

// The module is set before any dialog exists, as dialogs load their resources from it. The exit
// code is 0 even when the operator declines or the card API fails to initialise.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CDialog::SetModule(instance);
    const TOOL_TEXTS texts = {
        L"本程序需要独占板卡资源并清除所有对板卡的调用，请确认已关闭所有使用板卡的应用程序，是否继续",
        L"板卡的系统资源初始化失败",
    };
    CMessageBoxPrompt prompt(L"QuorinDeviceSet");
    RunTool(texts, &prompt, &RunDialog, nullptr);
    return 0;
}
