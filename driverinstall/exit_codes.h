// The installer's exit codes. 1 stands both for an installation that is complete and for a
// failure other than an installation's.
#pragma once

enum INSTALLER_EXIT {
    INSTALLER_EXIT_REMOVED = 0,           // removal complete, no restart needed
    INSTALLER_EXIT_INSTALLED = 1,         // installation complete, no restart needed
    INSTALLER_EXIT_FAILED = 1,            // usage error, no class GUID to remove, a removal step failed,
                                          // or the removal found nothing of the INF to remove
    INSTALLER_EXIT_INSTALL_FAILED = 5,
    INSTALLER_EXIT_IN_DRIVER_STORE = 7,   // the package is in the driver store already: nothing installed
    INSTALLER_EXIT_RESTART_NEEDED = 10,   // installation or removal complete, a restart is needed
};
