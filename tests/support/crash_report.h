// The test programs' last word on a crash: an exception that nothing handles is reported on
// standard error (its code, where it struck and the crashed thread's return addresses as
// module+offset) and ends the process at once with the exception's code, instead of waiting
// for a debugger. The report uses no heap, which a crash may have left broken.
#pragma once

namespace qctest {

void InstallCrashReport();

}  // namespace qctest
