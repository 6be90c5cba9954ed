// QuorinFlash.exe: the dictionary, the hand-over of the cards, the flash dialog.
#include <windows.h>

#include <string>

#include "common/dialog.h"
#include "common/langdictionary.h"
#include "tools/common/tool_startup.h"
#include "tools/flash/flash_dialog.h"
#include "tools/flash/flash_texts.h"

namespace {

// The integer `lang` of section COMM_PARAM in CardConfig.ini beside the executable.
int ConfiguredLanguage() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut, so the language falls back to 0, as it does for
    // a missing key.
    if (n == 0 || n >= MAX_PATH) return 0;
    std::wstring ini(path, n);
    // Keeps everything up to and including the last backslash: C:\T\QuorinFlash.exe becomes C:\T\.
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

// The dictionary is loaded before the start-up texts are looked up in it. app lives until RunTool
// returns, so the dialog can borrow the dictionary through ctx.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CDialog::SetModule(instance);
    APP app;
    app.dictionary.Load(instance, ConfiguredLanguage());
    const TOOL_TEXTS texts = {
        FlashText(app.dictionary, LANG_DICT_GLOBAL, FLASH_START_TAKE_CARDS),
        FlashText(app.dictionary, LANG_DICT_GLOBAL, FLASH_START_CARDS_HELD),
    };
    CMessageBoxPrompt prompt(L"QuorinFlash");
    RunTool(texts, &prompt, &RunDialog, &app);
    return 0;
}
