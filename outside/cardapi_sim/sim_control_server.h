// The library's side of the control channel (simcard_control.h): claims the serial of each
// card it serves, makes the card's channel and answers commands on its own thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "outside/cardapi_sim/simcard_control.h"

class CSimControlServer {
public:
    // Runs one command of a card; returns its card result code and writes the reply text.
    typedef int (*HANDLER)(void* ctx, int card, const char* command, char* reply, uint32_t size);

    CSimControlServer();
    ~CSimControlServer() { Stop(); }
    CSimControlServer(const CSimControlServer&) = delete;
    CSimControlServer& operator=(const CSimControlServer&) = delete;

    // serials[i] belongs to description card cards[i]. False when a serial is served by another
    // process already (*taken names the entry) or an object cannot be made (*taken is -1).
    bool Start(const GUID* serials, const int* cards, int count, HANDLER handler, void* ctx, int* taken);
    void Stop();

private:
    struct CHANNEL {
        int card;
        HANDLE hClaim;
        HANDLE hMapping;
        SIMCARD_CONTROL_BLOCK* pBlock;
        HANDLE hMutex;
        HANDLE hRequest;
        HANDLE hReply;
    };
    bool OpenChannel(CHANNEL* c, const GUID& serial, bool* taken);
    void CloseChannel(CHANNEL* c);
    void Answer(CHANNEL* c);
    static DWORD WINAPI ControlThread(void* param);

    CHANNEL m_channels[ZRAPI_MAX_CARDS];
    int m_nCount;
    HANDLER m_pHandler;
    void* m_pCtx;
    HANDLE m_hQuit;
    HANDLE m_hThread;
};
