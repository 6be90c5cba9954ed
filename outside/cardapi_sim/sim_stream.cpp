#include "outside/cardapi_sim/sim_stream.h"

#include <mmsystem.h>

CSimStream::CSimStream(SIM_KIND kind, const SIM_STREAM_PLACE& place)
    : CSimObject(kind),
      m_place(place),
      m_hWake(nullptr),
      m_hThread(nullptr),
      m_nThreadId(0),
      m_hModule(nullptr),
      m_bStop(0) {}

CSimStream::~CSimStream() {
    if (m_hThread) CloseHandle(m_hThread);
    if (m_hWake) CloseHandle(m_hWake);
}

uint64_t CSimStream::MaxFramesBehind(uint32_t rate_num, uint32_t rate_den) {
    uint64_t second = (uint64_t(rate_num) + rate_den - 1) / rate_den;
    return second < 8 ? 8 : second;
}

bool CSimStream::StartThread() {
    m_hWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_hWake) return false;
    // The thread keeps the DLL loaded until it has left the DLL's code, also when uninit has
    // returned and the host frees the DLL at once.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&CSimStream::StreamThread),
                            &m_hModule)) {
        return false;
    }
    // Suspended until the thread id is known: Stop compares it from the first callback on.
    m_hThread = CreateThread(nullptr, 0, &CSimStream::StreamThread, this, CREATE_SUSPENDED, &m_nThreadId);
    if (!m_hThread) {
        FreeLibrary(m_hModule);
        return false;
    }
    AddRef();  // the thread's reference
    m_place.workers->Enter();
    ResumeThread(m_hThread);
    return true;
}

void CSimStream::Stop() {
    const bool first = InterlockedExchange(&m_bStop, 1) == 0;
    if (m_hThread) {
        SetEvent(m_hWake);
        if (GetCurrentThreadId() != m_nThreadId) WaitForSingleObject(m_hThread, INFINITE);
    }
    if (first) Stopped();
}

DWORD WINAPI CSimStream::StreamThread(void* param) {
    CSimStream* self = static_cast<CSimStream*>(param);
    CSimWorkers* workers = self->m_place.workers;
    const HMODULE module = self->m_hModule;
    timeBeginPeriod(1);
    self->Run();
    timeEndPeriod(1);
    self->Finish();
    self->Release();
    workers->Leave();
    FreeLibraryAndExitThread(module, 0);
}
