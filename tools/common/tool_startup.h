// The start-up and exit shared by the maintenance tools: with the operator's consent the card
// management service is stopped (and waited for), the card API is initialised in tool mode for
// the tool's dialog, and on the way out the card API is uninitialised and the service started
// again whenever it is installed. Message boxes go through IToolPrompt so tests answer them.
#pragma once

#include <windows.h>

extern const wchar_t kToolServiceName[];  // "QUORINCARD_MANAGE_SERVICE"

class IToolPrompt {
public:
    // As MessageBoxW: type holds the buttons and icon; the button pressed.
    virtual int Show(const wchar_t* text, UINT type) = 0;

protected:
    ~IToolPrompt() = default;
};

// Message boxes with the program's name as caption.
class CMessageBoxPrompt : public IToolPrompt {
public:
    explicit CMessageBoxPrompt(const wchar_t* caption) : m_pCaption(caption) {}
    int Show(const wchar_t* text, UINT type) override { return MessageBoxW(nullptr, text, m_pCaption, type); }

private:
    const wchar_t* m_pCaption;
};

struct TOOL_TEXTS {
    const wchar_t* question;     // whether to take the cards from the running service
    const wchar_t* init_failed;  // the card API cannot be initialised
};

enum TOOL_START { TOOL_START_RUN, TOOL_START_DECLINED, TOOL_START_INIT_FAILED };

class CToolHandOver_t {
public:
    enum { kStopWaitMs = 30000 };

    explicit CToolHandOver_t(DWORD stop_wait_ms = kStopWaitMs) : m_nStopWaitMs(stop_wait_ms) {}
    ~CToolHandOver_t() { End(); }
    CToolHandOver_t(const CToolHandOver_t&) = delete;
    CToolHandOver_t& operator=(const CToolHandOver_t&) = delete;

    // TOOL_START_RUN: the card API is the tool's until End. Declined: nothing was changed.
    // Init failed: the text was shown; a service stopped here stays stopped.
    TOOL_START Begin(const TOOL_TEXTS& texts, IToolPrompt* prompt);
    // After TOOL_START_RUN: uninitialises the card API and starts the service when it was
    // installed at Begin. Does nothing otherwise or a second time.
    void End();

private:
    DWORD m_nStopWaitMs;
    bool m_bRunning = false;
    bool m_bServiceExisted = false;
};

// Waits until the service reports stopped (or is gone); false after timeout_ms.
bool WaitServiceStopped(const wchar_t* name, DWORD timeout_ms);

// The whole life of a tool: COM, common controls, Begin, the dialog (run_dialog), End.
void RunTool(const TOOL_TEXTS& texts, IToolPrompt* prompt, void (*run_dialog)(void* ctx), void* ctx);
