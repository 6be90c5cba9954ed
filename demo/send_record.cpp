/*
 * Reads the simulated card's text record line by line and keeps only the last send: a begin line
 * discards what was gathered before it, and the frame and stop lines after it fill the result.
 */
#include "demo/send_record.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>

namespace {

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// The value of "key=" in a record line; empty when the line has no such field.
std::string Field(const std::string& line, const char* key) {
    // The blank and the equals sign make the match exact: "video" finds " video=8" but not "
    // video_sum=8".
    const std::string k = std::string(" ") + key + "=";
    size_t at = line.find(k);
    if (at == std::string::npos) return std::string();
    at += k.size();
    // For the last field find gives npos, and the resulting huge length makes substr take the rest
    // of the line.
    return line.substr(at, line.find(' ', at) - at);
}

}  // namespace

bool ReadLastSend(LAST_SEND* send) {
    std::ifstream in(BesideThisProgram(L"simcard_send.txt").c_str());
    *send = LAST_SEND();
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 6, "begin ") == 0) {
            *send = LAST_SEND();
            send->begin = line;
        } else if (line.compare(0, 5, "stop ") == 0) {
            send->stop = line;
        } else if (line.compare(0, 6, "frame ") == 0) {
            const std::string index = Field(line, "index");
            // A frame line needs an index; other missing fields become 0 or empty text.
            if (index.empty()) continue;
            send->frames.push_back({std::atoi(index.c_str()), std::atoll(Field(line, "time_us").c_str()),
                                    std::atoll(Field(line, "video").c_str()), std::atoll(Field(line, "audio0").c_str()),
                                    Field(line, "video_sum") + " " + Field(line, "audio0_sum") + " " +
                                        Field(line, "audio1_sum")});
        }
    }
    return !send->begin.empty();
}
