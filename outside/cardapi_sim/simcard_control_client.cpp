/*
 * Sends a command line to the process that serves a card and waits for its answer through shared
 * memory. SimCardControl opens the card's named objects for a single exchange, holds the channel's
 * mutex from writing the command until the reply is copied out, and knows its answer by the
 * sequence number. SimCardCommand wraps it with a fixed wait and folds failures into -1.
 */
#include "outside/cardapi_sim/simcard_control.h"

#include <cstring>
#include <initializer_list>

#include "outside/cardapi_sim/simcard_names.h"
#include "outside/cardapi_sim/simcard_share.h"

namespace {

// The named objects of one card's channel, opened by a controller.
struct CONTROL_CHANNEL {
    HANDLE hMapping = nullptr;
    SIMCARD_CONTROL_BLOCK* pBlock = nullptr;
    HANDLE hMutex = nullptr;
    HANDLE hRequest = nullptr;
    HANDLE hReply = nullptr;

    // Also cleans up after an Open that failed halfway, since the members it did not obtain are
    // null.
    ~CONTROL_CHANNEL() {
        if (pBlock) UnmapViewOfFile(pBlock);
        for (HANDLE h : {hMapping, hMutex, hRequest, hReply}) {
            if (h) CloseHandle(h);
        }
    }

    bool Open(const GUID& serial) {
        wchar_t name[SIMCARD_NAME_CHARS];
        SimCardObjectName(name, SIMCARD_NAME_CONTROL, serial);
        hMapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
        if (!hMapping) return false;
        pBlock = static_cast<SIMCARD_CONTROL_BLOCK*>(
            MapViewOfFile(hMapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SIMCARD_CONTROL_BLOCK)));
        SimCardObjectName(name, SIMCARD_NAME_CONTROL_MUTEX, serial);
        hMutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
        SimCardObjectName(name, SIMCARD_NAME_CONTROL_REQUEST, serial);
        hRequest = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
        SimCardObjectName(name, SIMCARD_NAME_CONTROL_REPLY, serial);
        hReply = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
        // A block without the magic counts as no card, so a channel that is still being set up is
        // not used.
        return pBlock && hMutex && hRequest && hReply && pBlock->magic == SIMCARD_CONTROL_MAGIC;
    }
};

DWORD MillisecondsLeft(ULONGLONG deadline) {
    ULONGLONG now = GetTickCount64();
    // Zero once the deadline has passed; the unsigned difference would otherwise wrap to a huge
    // wait.
    return now >= deadline ? 0 : DWORD(deadline - now);
}

}  // namespace

int SimCardControl(const GUID& serial, const char* command, int32_t* result, char* reply, uint32_t reply_size,
                   DWORD timeout_ms) {
    if (reply && reply_size) reply[0] = 0;
    if (!command || !result || std::strlen(command) >= SIMCARD_COMMAND_CHARS) return SIMCARD_CONTROL_BAD_ARGS;
    CONTROL_CHANNEL channel;
    if (!channel.Open(serial)) return SIMCARD_CONTROL_NO_CARD;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    DWORD taken = WaitForSingleObject(channel.hMutex, timeout_ms);
    // An abandoned mutex is owned just like a free one: its last holder ended without releasing
    // it, and the new sequence number below supersedes that request.
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return SIMCARD_CONTROL_TIMEOUT;
    SIMCARD_CONTROL_BLOCK* b = channel.pBlock;
    const uint32_t seq = SimCardLoadAcquire(&b->request_seq) + 1;
    std::strcpy(b->command, command);
    // The release store makes the command text visible before the number that announces it.
    SimCardStoreRelease(&b->request_seq, seq);
    SetEvent(channel.hRequest);
    int status = SIMCARD_CONTROL_TIMEOUT;
    // A late answer to an earlier controller may set REPLY too: only our sequence counts.
    while (WaitForSingleObject(channel.hReply, MillisecondsLeft(deadline)) == WAIT_OBJECT_0) {
        if (SimCardLoadAcquire(&b->reply_seq) != seq) continue;
        *result = b->result;
        if (reply && reply_size) {
            std::strncpy(reply, b->reply, reply_size - 1);
            reply[reply_size - 1] = 0;
        }
        status = SIMCARD_CONTROL_DONE;
        break;
    }
    ReleaseMutex(channel.hMutex);
    // After a timeout the request stays in the block, so the command may still be carried out.
    return status;
}

int SimCardCommand(const GUID& serial, const char* command, std::string* reply) {
    int32_t result = -1;
    char text[SIMCARD_REPLY_CHARS] = "";
    if (SimCardControl(serial, command, &result, text, sizeof text, 10000) != SIMCARD_CONTROL_DONE) return -1;
    if (reply) *reply = text;
    return result;
}
