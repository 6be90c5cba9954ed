// Linked into every DLL of the kit (the qc_runtime_once object library, which also has the DLL
// linked with --wrap=pthread_once): the one-time initialisations of the static C++ runtime run
// through this call instead of its thread layer's (winpthread's).
//
// winpthread's pthread_once makes a record for the calling thread: a duplicate of the thread's
// handle, an event and, at the first call in the DLL, a thread-local slot. It frees the record
// only when that thread ends while the DLL is loaded, and never the slot. In a 32-bit DLL the
// runtime's start-up registers the DLL's unwind tables under a one-time lock on the loading
// thread (64-bit code unwinds through the system's tables), so a host thread that loads and
// frees the DLL again and again kept two handles and a slot a round, and would abort in the
// thread layer once the slots ran out. This one keeps nothing for the threads that call it.
#include <windows.h>
#include <pthread.h>

// *once: 0 (PTHREAD_ONCE_INIT) before the routine has run, 2 while it runs, 1 once it has.
extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*routine)(void)) {
    volatile LONG* state = reinterpret_cast<volatile LONG*>(once);
    if (__atomic_load_n(state, __ATOMIC_ACQUIRE) == 1) return 0;
    if (InterlockedCompareExchange(state, 2, 0) == 0) {
        routine();
        InterlockedExchange(state, 1);
        return 0;
    }
    // Another thread is running it.
    while (__atomic_load_n(state, __ATOMIC_ACQUIRE) != 1) SwitchToThread();
    return 0;
}
