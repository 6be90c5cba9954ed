// The reads of the system's UDP endpoint table that this test program makes: GetExtendedUdpTable
// (which iphlpapi.h declares without dllimport, so that callers link its import thunk) is
// defined here, counting each call before it calls the system's, and the linker takes it in
// place of the import library's.
#pragma once

namespace qctest {

// The calls made so far.
long UdpTableReads();

}  // namespace qctest
