// Private window messages of the test application.
#pragma once

#include <windows.h>

enum : UINT {
    WM_DEVICE_CHANGED = 1124,  // to the main dialog: wParam, lParam the notice's two values
    WM_TIMECODE_UPDATE = 1124, // to the output test: lParam a packed SEND_TIMECODE (send_timecode.h)
    WM_SIGNAL_TEXT = 1246,     // to a channel view: wParam 1 refreshes the signal label
    WM_SIGNAL_CHANGED = 1247,  // to a channel view: restart the capture
};
