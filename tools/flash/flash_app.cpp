// QuorinFlash.exe: the dictionary, the hand-over of the cards, the flash dialog.
#include <windows.h>

#include <string>

#include "common/dialog.h"
#include "common/langdictionary.h"
#include "tools/common/tool_startup.h"
#include "tools/flash/flash_dialog.h"

namespace {

// The integer `lang` of section COMM_PARAM in CardConfig.ini beside the executable.
int ConfiguredLanguage() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    std::wstring ini(path, n);
    ini.resize(ini.rfind(L'\\') + 1);
    return int(GetPrivateProfileIntW(L"COMM_PARAM", L"lang", 0, (ini + L"CardConfig.ini").c_str()));
}

struct APP {
    CLangDictionary dictionary;
};

void RunDialog(void* ctx) {
    APP* app = static_cast<APP*>(ctx);
    CZRFlashDlg dlg(&app->dictionary, ProcessShutdown());
    dlg.DoModal(nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CDialog::SetModule(instance);
    APP app;
    app.dictionary.Load(instance, ConfiguredLanguage());
    const TOOL_TEXTS texts = {
        app.dictionary.Text(LANG_DICT_GLOBAL, 101,
                            L"本程序需要独占板卡资源并清除所有对板卡的调用，请确认已关闭所有使用板卡的应用程序，是否继续"),
        app.dictionary.Text(LANG_DICT_GLOBAL, 100, L"板卡的系统资源已经有程序占用了，请先关闭再运行此程序"),
    };
    CMessageBoxPrompt prompt(L"QuorinFlash");
    RunTool(texts, &prompt, &RunDialog, &app);
    return 0;
}
