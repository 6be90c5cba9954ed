// A small dialog layer over Win32 dialog templates: CDialog runs a template from the
// program's resources modally or as a modeless (child) dialog and hands its messages to
// virtual handlers; routing tables send commands and messages to member functions by id;
// CSubclassedWindow gives a control a window procedure of its own. Every dialog paints on the
// skin set with CDialog::SetSkin.
#pragma once

#include <windows.h>

#include <cstddef>

class UiSkin;

class CDialog {
public:
    explicit CDialog(int resource_id);
    virtual ~CDialog();  // destroys a modeless dialog that is still open
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // The module whose resources hold the templates, and the skin (both may be NULL).
    static void SetModule(HINSTANCE module);
    static HINSTANCE Module();
    static void SetSkin(const UiSkin* skin);

    // Runs the dialog modally; the value given to EndDialog, or -1 when it could not be made.
    INT_PTR DoModal(HWND parent);
    // Makes the dialog modeless (a child when its template says so); false on failure.
    bool Create(HWND parent);
    void Destroy();

    HWND Handle() const { return m_hWnd; }
    HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }
    int ResourceId() const { return m_nResourceId; }

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    // True when handled; *result is then the message's result.
    virtual bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result);
    // WM_COMMAND; by default OK and Cancel end a modal dialog.
    virtual void OnCommand(int id, int code);
    // While the window still exists, before it goes.
    virtual void OnDestroy() {}
    void EndDialog(INT_PTR result);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
    INT_PTR Dispatch(UINT msg, WPARAM wparam, LPARAM lparam);

    int m_nResourceId;
    HWND m_hWnd;
    bool m_bModal;
};

// Routing tables: one row per command id or message.
template <class T>
struct COMMAND_ROUTE {
    int id;
    void (T::*handler)();
};

template <class T>
struct MESSAGE_ROUTE {
    UINT msg;
    INT_PTR (T::*handler)(WPARAM wparam, LPARAM lparam);
};

template <class T, size_t N>
bool RouteCommand(T* self, const COMMAND_ROUTE<T> (&routes)[N], int id) {
    for (const COMMAND_ROUTE<T>& r : routes) {
        if (r.id == id) {
            (self->*r.handler)();
            return true;
        }
    }
    return false;
}

template <class T, size_t N>
bool RouteMessage(T* self, const MESSAGE_ROUTE<T> (&routes)[N], UINT msg, WPARAM wparam, LPARAM lparam,
                  INT_PTR* result) {
    for (const MESSAGE_ROUTE<T>& r : routes) {
        if (r.msg == msg) {
            *result = (self->*r.handler)(wparam, lparam);
            return true;
        }
    }
    return false;
}

// A window (usually a control) whose messages first reach WindowProc.
class CSubclassedWindow {
public:
    CSubclassedWindow() : m_hWnd(nullptr) {}
    virtual ~CSubclassedWindow();
    CSubclassedWindow(const CSubclassedWindow&) = delete;
    CSubclassedWindow& operator=(const CSubclassedWindow&) = delete;

    bool Attach(HWND window);
    HWND Handle() const { return m_hWnd; }

protected:
    // By default the window's own procedure.
    virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT Default(UINT msg, WPARAM wparam, LPARAM lparam);

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                         DWORD_PTR data);
    void Detach();

    HWND m_hWnd;
};
