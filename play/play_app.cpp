// QuorinPlay.exe: start-up, the main dialog, and an exit that undoes only what started.
#include "play/play_app.h"

#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include <new>
#include <string>

#include "cardapi/picturo.h"
#include "cardapi/zrcrossapi.h"
#include "common/dialog.h"
#include "common/uiskin.h"
#include "play/gdiplus_session.h"
#include "play/main_dialog.h"

CLangDictionary g_dictionary;
const wchar_t kAppName[] = L"QuorinPlay";

namespace {

const wchar_t kMutexName[] = L"CZRPlayApp";

// The integer `lang` of section COMM_PARAM in CardConfig.ini beside the executable.
int ReadConfiguredLanguage() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off. The language is then 0, the same as when
    // the key is absent.
    if (n == 0 || n >= MAX_PATH) return 0;
    std::wstring ini(path, n);
    // Keeps the folder with its backslash; without a backslash, rfind gives npos, the + 1 wraps to
    // 0 and only the file name remains.
    ini = ini.substr(0, ini.rfind(L'\\') + 1) + L"CardConfig.ini";
    return int(GetPrivateProfileIntW(L"COMM_PARAM", L"lang", 0, ini.c_str()));
}

// What start-up achieved, so that exit undoes exactly that.
struct APP_STATE {
    bool com = false;
    HANDLE mutex = nullptr;
    bool cross_api = false;
    bool image = false;
    CGdiplusSession_t gdiplus;
    UiSkin* skin = nullptr;
};

// Also runs after a start-up that stopped half way, so the steps that can be missing are tested.
// The skin is detached from CDialog before it is deleted.
void ExitInstance(APP_STATE* s) {
    CDialog::SetSkin(nullptr);
    delete s->skin;
    s->skin = nullptr;
    if (s->cross_api) ZRCrossApi_SystemUninit(nullptr);
    if (s->image) ImageFunc_GlobalUninit();
    s->gdiplus.Shutdown();
    if (s->mutex) CloseHandle(s->mutex);
    if (s->com) CoUninitialize();
}

void InitInstance(HINSTANCE instance, APP_STATE* s) {
    // S_FALSE, for a thread already initialised, also counts as success and also needs its
    // CoUninitialize.
    s->com = SUCCEEDED(CoInitialize(nullptr));
    // Loaded this early because the message boxes below take their texts from it.
    g_dictionary.Load(instance, ReadConfiguredLanguage());
    s->mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    // GetLastError must directly follow CreateMutexW, before another call changes it. An existing
    // mutex still yields a handle, which ExitInstance closes.
    if (s->mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxW(nullptr, g_dictionary.Text(LANG_DICT_GLOBAL, 100), kAppName, MB_OK | MB_ICONINFORMATION);
        return;
    }
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    if (ZRCrossApi_SystemInit(nullptr) != 0) {
        MessageBoxW(nullptr, g_dictionary.Text(LANG_DICT_GLOBAL, 101), kAppName, MB_OK | MB_ICONERROR);
        return;
    }
    s->cross_api = true;
    // A failure here does not end start-up; it only keeps ExitInstance from undoing it.
    s->image = ImageFunc_GlobalInit() == 0;
    s->gdiplus.Startup();
    s->skin = new (std::nothrow) UiSkin;
    CDialog::SetSkin(s->skin);
    CZRPlayDlg dlg;
    // Returns when the main dialog closes, so everything set up above lasts as long as the dialog.
    dlg.DoModal(nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CDialog::SetModule(instance);
    APP_STATE state;
    // A start-up that gives up simply returns, so the same clean-up follows on every path.
    InitInstance(instance, &state);
    ExitInstance(&state);
    return 0;
}
