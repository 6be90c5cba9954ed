// CModuleThread_t: a worker thread that may outlive the call that stops it. While it runs it
// holds a reference on its owner object and on the module that holds this code, and it leaves
// through FreeLibraryAndExitThread, so the code stays mapped until the thread is gone; a module
// may thus stop its threads under the loader lock (in its process detach). Stopping never waits
// for the thread's exit (which needs the loader lock), only for its routine to return, by when
// the thread has given its owner back. A stop from the thread itself (a callback that stops the
// worker it runs on) only asks.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <new>

class CModuleThread_t {
    // Keeps the owner argument out of deduction, so that an object of a derived class converts.
    template <class T>
    struct TSame_t {
        typedef T Type;
    };

public:
    // Runs on the thread until it returns; `quit` is set when the thread is asked to stop.
    typedef void (*Routine)(IUnknown* owner, HANDLE quit);

    CModuleThread_t() : m_pRun(nullptr) {}
    ~CModuleThread_t();  // lets go of a thread still running; its owner stops it first
    CModuleThread_t(const CModuleThread_t&) = delete;
    CModuleThread_t& operator=(const CModuleThread_t&) = delete;

    // False when the thread could not be started; a running one is stopped first.
    bool Start(Routine routine, IUnknown* owner) { return Start<IUnknown>(routine, owner); }
    // The same for an owner of any class with AddRef and Release, at a priority (THREAD_PRIORITY_*).
    template <class Owner>
    bool Start(void (*routine)(Owner* owner, HANDLE quit), typename TSame_t<Owner>::Type* owner,
               int priority = THREAD_PRIORITY_NORMAL) {
        return Launch(new (std::nothrow) TOwnedRun_t<Owner>(routine, owner), priority);
    }
    // Asks the routine to return and, off the thread, waits up to timeout_ms for it; the record
    // is let go either way. True when the routine has returned, or when none ran; false on the
    // time-out and on the thread itself.
    bool Stop(DWORD timeout_ms);
    // Asks the routine to return and waits for nothing; the record counts as running until Stop.
    void Ask();
    bool IsRunning() const { return m_pRun != nullptr; }
    // True on the thread of the running routine.
    bool IsCurrentThread() const;
    // True when the thread has ended before its routine returned (the process's exit ended it).
    bool Vanished() const;

private:
    // What the thread and the record share; the last of the two to let go frees it.
    class CRun_t {
    public:
        virtual ~CRun_t() = default;
        virtual void Call(HANDLE quit) = 0;
        virtual void ReleaseOwner() = 0;

        volatile LONG holders = 2;
        HANDLE thread = nullptr;
        HANDLE quit = nullptr;      // manual-reset: asked to return
        HANDLE returned = nullptr;  // manual-reset: the routine has returned
        DWORD thread_id = 0;
        HMODULE module = nullptr;  // the thread's reference on the module
    };

    template <class Owner>
    class TOwnedRun_t : public CRun_t {
    public:
        TOwnedRun_t(void (*routine)(Owner*, HANDLE), Owner* owner) : m_pRoutine(routine), m_pOwner(owner) {
            owner->AddRef();
        }
        void Call(HANDLE quit) override { m_pRoutine(m_pOwner, quit); }
        void ReleaseOwner() override { m_pOwner->Release(); }

    private:
        void (*m_pRoutine)(Owner*, HANDLE);
        Owner* m_pOwner;
    };

    // Stops a running thread, then starts run (which holds its owner) or releases it.
    bool Launch(CRun_t* run, int priority);
    static DWORD WINAPI EntryThread(void* context);
    static void Drop(CRun_t* run);

    CRun_t* m_pRun;
};
