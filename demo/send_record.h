// The simulated card's send record beside the demo's programs: the lines of its last send.
#pragma once

#include <string>
#include <vector>

// One frame line: what the card took of one block.
struct RECORD_FRAME {
    int index;
    long long time_us;
    long long video_bytes;
    long long audio_bytes;  // of plane 0
    std::string sums;       // video, left and right checksums, blank-separated
};

struct LAST_SEND {
    std::string begin;  // the begin line, as written
    std::string stop;   // the stop line, empty while the send runs
    std::vector<RECORD_FRAME> frames;
};

// The last send of "simcard_send.txt" beside this program; false when the record holds none.
bool ReadLastSend(LAST_SEND* send);
