// Registers the card's DirectShow filter modules that lie beside the service: the 64-bit one
// with the system's regsvr32, the 32-bit one (in the x86 folder) with the 32-bit regsvr32.
// Each regsvr32 is started by its full path, not waited for.
#pragma once

void RegisterFilters();
