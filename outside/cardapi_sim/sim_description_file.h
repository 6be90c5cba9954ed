// The description file of the simulated cards (format in simcard.h): where it is, reading it
// whole into card records, and the files that lie beside it (log, send record, each card's
// flash contents and settings).
#pragma once

#include <windows.h>

#include "outside/cardapi_sim/sim_description.h"
#include "outside/cardapi_sim/sim_logger.h"

class CSimDescriptionFile {
public:
    CSimDescriptionFile() { m_szPath[0] = 0; }

    // The file that QCSIM_DESCRIPTION names, else simcard.ini beside this DLL, as a full path;
    // false when that path is longer than MAX_PATH - 1 characters.
    bool Locate();
    const wchar_t* Path() const { return m_szPath; }
    // A file beside the description: written as the description gives it (a relative path from
    // the description's folder) or, when written is empty, the description's path with its
    // extension replaced by default_suffix.
    void Resolve(const wchar_t* written, const wchar_t* default_suffix, wchar_t* out) const;
    // Reads and parses the file into *out. 0, or the result of ZRApi_SystemInit: it cannot be
    // read, held in memory or parsed whole; the log says which.
    int Load(SIM_DESCRIPTION* out, CSimLogger* logger) const;

private:
    wchar_t m_szPath[MAX_PATH];
};
