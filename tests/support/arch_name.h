// The kit's file names carry their architecture (ZRDeckLink.x64.dll, libZRCardCrossApi_x86.dll):
// QC_ARCH_NAME is this program's, a wide literal to join with the rest of a name.
#pragma once

#ifdef _WIN64
#define QC_ARCH_NAME L"x64"
#else
#define QC_ARCH_NAME L"x86"
#endif
