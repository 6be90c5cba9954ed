// SEND_TIMECODE: the timecode of the frame the output test has just sent, as its sender hands
// it to the window thread in the lParam of WM_TIMECODE_UPDATE and as the label shows it.
#pragma once

#include <windows.h>

#include <cstdint>

enum { SEND_TIMECODE_CHARS = 16 };  // "hh:mm:ss:ff" and its end

struct SEND_TIMECODE {
    int hours;  // kept modulo 256 by Pack
    int minutes;
    int seconds;
    int frames;

    // Frame number `frame` at `fps` frames a second.
    static SEND_TIMECODE OfFrame(uint64_t frame, double fps);
    // hours << 24 | minutes << 16 | seconds << 8 | frames, one byte each.
    LPARAM Pack() const;
    static SEND_TIMECODE Unpack(LPARAM packed);
    // "hh:mm:ss:ff"
    void Format(wchar_t (&text)[SEND_TIMECODE_CHARS]) const;
};
