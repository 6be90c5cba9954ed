// A capture or a send: a handle's object with one paced thread of its own. Stop may be called
// from any thread, the stream's own included (from one of its callbacks): no callback runs
// once it has returned, and a stream stopped from its own thread ends when that callback
// returns and frees what it holds then.
#pragma once

#include <windows.h>

#include <cstdint>

#include "outside/cardapi_sim/sim_clock.h"
#include "outside/cardapi_sim/sim_handles.h"
#include "outside/cardapi_sim/sim_logger.h"
#include "outside/cardapi_sim/sim_workers.h"

struct SIM_STREAM_PLACE {
    int card;              // index of the card in the description
    uint32_t port;
    GUID serial;           // names the stream's shared objects
    CSimWorkers* workers;
    CSimLogger* logger;
};

class CSimStream : public CSimObject {
public:
    void Stop();
    const SIM_STREAM_PLACE& Place() const { return m_place; }

protected:
    CSimStream(SIM_KIND kind, const SIM_STREAM_PLACE& place);
    ~CSimStream() override;
    // Starts Run on the stream's thread; false when the thread cannot be made.
    bool StartThread();
    bool Stopping() const { return m_bStop != 0; }
    // Frames the stream may fall behind before it gives them up and goes on from now (a
    // second's worth, at least 8).
    static uint64_t MaxFramesBehind(uint32_t rate_num, uint32_t rate_den);

    // On the stream's thread: paces with m_clock and m_hWake until a wait says stop.
    virtual void Run() = 0;
    // On the stream's thread once Run has returned.
    virtual void Finish() {}
    // Once, in the first Stop, after the thread has ended (or, stopped from its own thread,
    // will end with the running callback).
    virtual void Stopped() {}

    SIM_STREAM_PLACE m_place;
    CFrameClock m_clock;
    HANDLE m_hWake;  // manual reset, set by Stop

private:
    static DWORD WINAPI StreamThread(void* param);

    HANDLE m_hThread;
    DWORD m_nThreadId;
    HMODULE m_hModule;  // the thread's reference on this DLL, given back as the thread exits
    volatile LONG m_bStop;
};
