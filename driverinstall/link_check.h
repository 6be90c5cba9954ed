// A package file is reached only through plain folders: a junction or symbolic link below its
// directory id's folder could lead the delete, the take-over and the rights rewrite to any file.
#pragma once

#include <string>

#include "driverinstall/inf_file.h"
#include "driverinstall/setup_calls.h"

// True when a folder below the directory id's on the way to the file, or the file itself, is a
// junction or symbolic link (a reparse point); *link names the first. A part that does not
// exist ends the search: nothing lies beyond it.
bool LinkOnTheWay(const PACKAGE_FILE& file, ISetupCalls& calls, std::wstring* link);
