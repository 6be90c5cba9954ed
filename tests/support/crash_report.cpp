/*
 * Writes a report when an exception goes unhandled, then ends the process. InstallCrashReport
 * registers ReportCrash, which builds each line in a LINE on the stack and writes it straight to
 * standard error. ReturnAddresses walks the crashed thread's stack from the saved context, by
 * unwind tables on x64 and by frame pointers on x86. Memory the walk reads directly is first
 * tested with Readable, as the stack may be damaged.
 */
#include "tests/support/crash_report.h"

#include <windows.h>

namespace qctest {

namespace {

// Return addresses reported at most.
const int kFrames = 16;

// A line of the report, built in place.
struct LINE {
    char text[512];
    int length = 0;

    // Text past 511 characters is dropped. No terminator is kept: length alone says how much is
    // valid.
    void Add(const char* s) {
        while (*s && length < int(sizeof text) - 1) text[length++] = *s++;
    }
    // Digits are made from the last to the first, so they fill the buffer from its end: 15 puts
    // down '5', then '1' before it. The loop runs at least once, so 0 prints as "0".
    void AddNumber(int v) {
        char digits[12];
        int n = int(sizeof digits) - 1;
        digits[n] = 0;
        do {
            digits[--n] = char('0' + v % 10);
            v /= 10;
        } while (v && n > 0);
        Add(digits + n);
    }
    void AddHex(ULONG_PTR v) {
        // Two digits for each byte, "0x" and the terminator: 19 characters for 8 bytes. The loop
        // stops at n == 2, which leaves the room for "0x".
        char digits[2 * sizeof v + 3];
        int n = int(sizeof digits) - 1;
        digits[n] = 0;
        do {
            digits[--n] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v && n > 2);
        digits[--n] = 'x';
        digits[--n] = '0';
        Add(digits + n);
    }
    // The module that holds the address, and the address's offset in it.
    void AddPlace(ULONG_PTR address) {
        MEMORY_BASIC_INFORMATION region;
        wchar_t path[MAX_PATH];
        DWORD n = 0;
        // For memory of a loaded module the allocation base is the module's handle, so its name is
        // found without walking the module list.
        if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) && region.Type == MEM_IMAGE)
            n = GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), path, MAX_PATH);
        // Code outside any module, or a module without a name, is reported as a bare address.
        if (n == 0) {
            AddHex(address);
            return;
        }
        DWORD name = n;
        while (name > 0 && path[name - 1] != L'\\' && path[name - 1] != L'/') --name;
        // A UTF-16 unit takes at most three bytes in UTF-8; one byte is held back for the
        // terminator.
        char narrow[MAX_PATH * 3];
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, path + name, int(n - name), narrow, sizeof narrow - 1,
                                              nullptr, nullptr);
        narrow[bytes > 0 ? bytes : 0] = 0;
        Add(narrow);
        Add("+");
        // The offset does not depend on where the module was loaded, so it can be compared between
        // runs.
        AddHex(address - reinterpret_cast<ULONG_PTR>(region.AllocationBase));
    }
    // Goes to the handle directly, past any buffers of the C runtime, and empties the line for its
    // next use.
    void Write() {
        Add("\n");
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(length), &written, nullptr);
        length = 0;
    }
};

// True when the whole range lies in one committed region that may be touched. A range that runs on
// into the next region is refused, even if that one is readable.
bool Readable(ULONG_PTR address, size_t bytes) {
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) || region.State != MEM_COMMIT ||
        (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
        return false;
    return address + bytes <= reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
}

// The crashed thread's return addresses, from the context of the fault.
int ReturnAddresses(const CONTEXT& at, ULONG_PTR* frames, int room) {
    int n = 0;
#ifdef _WIN64
    // A copy, because each unwinding step overwrites the registers with those of the caller.
    CONTEXT context = at;
    while (n < room && context.Rip) {
        frames[n++] = ULONG_PTR(context.Rip);
        DWORD64 image = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image, nullptr);
        if (function) {
            void* handler_data = nullptr;
            DWORD64 frame = 0;
            // Turns context into the caller's state without running any exception handler, so the
            // next turn reports the return address.
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image, context.Rip, function, &context, &handler_data, &frame, nullptr);
        } else {
            // A leaf function, or a jump to nowhere: the return address is on top of the stack.
            if (!Readable(ULONG_PTR(context.Rsp), sizeof(DWORD64))) break;
            // Does what a return instruction would: takes the address from the stack and moves the
            // stack pointer past it.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += sizeof(DWORD64);
        }
    }
#else
    // x86 code has no unwind tables: the frames are chained by their saved frame pointers (the
    // test code keeps them), each above the one it called, its return address beside it.
    frames[n++] = at.Eip;
    ULONG_PTR frame = at.Ebp;
    // saved[0] is the caller's frame pointer and saved[1] the return address, so two aligned,
    // readable words are needed before either is used.
    while (n < room && frame % sizeof(ULONG_PTR) == 0 && Readable(frame, 2 * sizeof(ULONG_PTR))) {
        const ULONG_PTR* saved = reinterpret_cast<const ULONG_PTR*>(frame);
        if (!saved[1]) break;
        frames[n++] = saved[1];
        // The stack grows down, so a caller's frame must lie higher. Without this test a damaged
        // chain could lead round in a circle.
        if (saved[0] <= frame) break;
        frame = saved[0];
    }
#endif
    return n;
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* pointers) {
    // A fault while reporting ends the process without a second report.
    static volatile LONG reporting = 0;
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    // The exchange returns the old value, so only the first to come gets 0 and goes on. A second
    // crash, in this thread or another, ends the process here.
    if (InterlockedExchange(&reporting, 1) != 0) TerminateProcess(GetCurrentProcess(), code);

    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    LINE line;
    line.Add("[crash] exception ");
    line.AddHex(code);
    line.Add(" at ");
    line.AddHex(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress));
    // For an access violation the first parameter is the kind of access (0 read, 1 write, 8
    // execute) and the second the address that was touched.
    if (code == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        const ULONG_PTR access = record.ExceptionInformation[0];
        line.Add(access == 1 ? ", writing " : access == 8 ? ", running " : ", reading ");
        line.AddHex(record.ExceptionInformation[1]);
    }
    line.Add(", thread ");
    line.AddHex(GetCurrentThreadId());
    // Written before the module lookup and the stack walk, so the main facts are out even if those
    // steps fault.
    line.Write();
    line.Add("[crash]   in ");
    line.AddPlace(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress));
    line.Write();

    ULONG_PTR frames[kFrames];
    // Frame 0 is the instruction pointer of the fault itself; the callers follow.
    const int n = ReturnAddresses(*pointers->ContextRecord, frames, kFrames);
    for (int i = 0; i < n; ++i) {
        line.Add("[crash]   #");
        line.AddNumber(i);
        line.Add(" ");
        line.AddPlace(frames[i]);
        line.Write();
    }
    // Ends the process without running destructors or exit handlers, which might hang or fault on
    // damaged state.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallCrashReport() {
    // Without these flags the system may show an error box, and an unattended test run would wait
    // for someone to close it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
}

}  // namespace qctest
