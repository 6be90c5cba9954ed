#include "decklink/engine/wait_for_wake.h"

#include "decklink/module/dlk_log.h"

WAKE WaitForWake(HANDLE quit, HANDLE event, DWORD timeout_ms, const char* thread) {
    HANDLE events[2] = {quit, event};
    DWORD r = WaitForMultipleObjects(event ? 2 : 1, events, FALSE, timeout_ms);
    if (r == WAIT_OBJECT_0 + 1) return WAKE_EVENT;
    if (r == WAIT_TIMEOUT) return WAKE_TIMEOUT;
    if (r != WAIT_OBJECT_0) DlkLogA(DLK_LOG_ERROR, "%s wait failed (%lu), quit \n", thread, GetLastError());
    return WAKE_QUIT;
}
