// Thread starts that fail on purpose, for tests of what an owner does when its thread cannot
// start. A test program that links this file has the calls of kernel32's CreateThread in its
// own code go through it: the import's pointer is defined here, so the linker takes it instead
// of the import library's. Calls that are not told to fail go on to the real CreateThread; the
// code of other modules (the DLLs a test loads) is not touched. 64-bit test programs only: the
// import's name is the x64 build's.
#pragma once

namespace qctest {

// While it lives, the CreateThread calls of this program after the first `skip` fail with
// ERROR_NOT_ENOUGH_MEMORY, `count` of them.
class CThreadStartFailure_t {
public:
    CThreadStartFailure_t(int skip, int count);
    ~CThreadStartFailure_t();
    CThreadStartFailure_t(const CThreadStartFailure_t&) = delete;
    CThreadStartFailure_t& operator=(const CThreadStartFailure_t&) = delete;

    // How many calls have failed so far.
    int Failed() const;
};

}  // namespace qctest
