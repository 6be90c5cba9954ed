/*
 * Packs the handles that exist into one wait, with quit in slot 0 so that it wins when several are
 * signalled at once.
 */
#include "decklink/engine/wait_for_wake.h"

#include "decklink/module/dlk_log.h"

WAKE WaitForWakes(HANDLE quit, HANDLE first, HANDLE second, DWORD timeout_ms, const char* thread, int* which) {
    HANDLE events[3] = {quit};
    int index[3] = {-1};
    DWORD count = 1;
    for (int i = 0; i < 2; ++i) {
        HANDLE event = i == 0 ? first : second;
        if (!event) continue;
        // Remembers the caller's numbering, as a null handle shifts the slots: with first null,
        // second sits in slot 1 but is reported as 1, its own index.
        index[count] = i;
        events[count++] = event;
    }
    DWORD r = WaitForMultipleObjects(count, events, FALSE, timeout_ms);
    if (r > WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) {
        *which = index[r - WAIT_OBJECT_0];
        return WAKE_EVENT;
    }
    if (r == WAIT_TIMEOUT) return WAKE_TIMEOUT;
    if (r != WAIT_OBJECT_0) DlkLogA(DLK_LOG_ERROR, "%s wait failed (%lu), quit \n", thread, GetLastError());
    return WAKE_QUIT;
}

WAKE WaitForWake(HANDLE quit, HANDLE event, DWORD timeout_ms, const char* thread) {
    int which = 0;
    return WaitForWakes(quit, event, nullptr, timeout_ms, thread, &which);
}
