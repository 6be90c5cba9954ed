/*
 * Connects Win32 dialogs and subclassed controls to C++ objects. The object's address travels as
 * the creation parameter or subclass data; the static procedures recover it and call the virtual
 * handlers. For a dialog, OnMessage sees each message first, and only what it declines goes on to
 * the specific handlers and then to the skin's colours. Both classes hold a window handle only
 * while the link to the window exists and drop it at WM_NCDESTROY, which makes later cleanup calls
 * harmless.
 */
#include "common/dialog.h"

#include <commctrl.h>

#include "common/uiskin.h"

namespace {

HINSTANCE g_hModule = nullptr;
const UiSkin* g_pSkin = nullptr;

// The WM_CTLCOLOR messages are numbered consecutively, from the message box to the static control,
// so a range test covers them.
bool IsCtlColor(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

// Messages whose result a dialog procedure returns itself instead of in DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
    static const UINT kDirect[] = {WM_INITDIALOG, WM_QUERYDRAGICON, WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM};
    for (UINT m : kDirect) {
        if (m == msg) return true;
    }
    return IsCtlColor(msg);
}

// The id and the procedure together identify a subclass, so Attach and both removals must use the
// same pair. One window can therefore serve only one CSubclassedWindow at a time.
const UINT_PTR kSubclassId = 0x5143;

}  // namespace

CDialog::CDialog(int resource_id) : m_nResourceId(resource_id), m_hWnd(nullptr), m_bModal(false) {}

// The derived part is already gone here, so messages sent during destruction reach CDialog's own
// handlers. A class that needs its OnDestroy calls Destroy earlier.
CDialog::~CDialog() { Destroy(); }

void CDialog::SetModule(HINSTANCE module) { g_hModule = module; }
HINSTANCE CDialog::Module() { return g_hModule ? g_hModule : GetModuleHandleW(nullptr); }
void CDialog::SetSkin(const UiSkin* skin) { g_pSkin = skin; }

INT_PTR CDialog::DoModal(HWND parent) {
    // Set before the call, because the dialog runs entirely inside it and even OnInitDialog may
    // call EndDialog.
    m_bModal = true;
    INT_PTR r = DialogBoxParamW(Module(), MAKEINTRESOURCEW(m_nResourceId), parent, &CDialog::DialogProc,
                                reinterpret_cast<LPARAM>(this));
    m_bModal = false;
    return r;
}

bool CDialog::Create(HWND parent) {
    m_bModal = false;
    return CreateDialogParamW(Module(), MAKEINTRESOURCEW(m_nResourceId), parent, &CDialog::DialogProc,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

void CDialog::Destroy() {
    // A modal dialog must leave through EndDialog, which ends its message loop.
    if (m_hWnd && !m_bModal) DestroyWindow(m_hWnd);
}

void CDialog::EndDialog(INT_PTR result) {
    // On a modeless dialog this does nothing, so the default OK and Cancel handling leaves it
    // open.
    if (m_bModal) ::EndDialog(m_hWnd, result);
}

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR*) { return false; }

void CDialog::OnCommand(int id, int) {
    if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    CDialog* self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    // The parameter arrives with this message, so the object is stored before dispatching and
    // OnInitDialog can already use Handle and Item. Earlier messages, such as WM_SETFONT, find no
    // object and get default handling.
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<CDialog*>(lparam);
        SetWindowLongPtrW(window, DWLP_USER, lparam);
        self->m_hWnd = window;
    }
    if (self == nullptr) return FALSE;
    INT_PTR r = self->Dispatch(msg, wparam, lparam);
    // The last message: the link is cut only after the handlers have run. self is still used here,
    // so no handler may delete the object during dispatch.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_hWnd = nullptr;
    }
    return r;
}

INT_PTR CDialog::Dispatch(UINT msg, WPARAM wparam, LPARAM lparam) {
    INT_PTR result = 0;
    if (OnMessage(msg, wparam, lparam, &result)) {
        if (ReturnsDirectly(msg)) return result;
        // Stored after the handler returns, since messages sent to the dialog meanwhile can
        // overwrite this slot.
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        OnCommand(LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default:
        break;
    }
    if (IsCtlColor(msg) && g_pSkin) return reinterpret_cast<INT_PTR>(g_pSkin->OnCtlColor(msg, HDC(wparam)));
    return FALSE;
}

CSubclassedWindow::~CSubclassedWindow() { Detach(); }

bool CSubclassedWindow::Attach(HWND window) {
    // An object serves one window at a time; a second Attach fails and keeps the first.
    if (m_hWnd || window == nullptr) return false;
    if (!SetWindowSubclass(window, &CSubclassedWindow::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    m_hWnd = window;
    return true;
}

void CSubclassedWindow::Detach() {
    if (m_hWnd) RemoveWindowSubclass(m_hWnd, &CSubclassedWindow::SubclassProc, kSubclassId);
    m_hWnd = nullptr;
}

LRESULT CSubclassedWindow::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) { return Default(msg, wparam, lparam); }

LRESULT CSubclassedWindow::Default(UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefSubclassProc(m_hWnd, msg, wparam, lparam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                                 DWORD_PTR data) {
    CSubclassedWindow* self = reinterpret_cast<CSubclassedWindow*>(data);
    LRESULT r = self->WindowProc(msg, wparam, lparam);
    // The subclass must be removed before the window is gone. Doing it after WindowProc lets the
    // handler still pass this message to Default, which needs m_hWnd.
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &CSubclassedWindow::SubclassProc, kSubclassId);
        self->m_hWnd = nullptr;
    }
    return r;
}
