// Removal of the devices of the INF's class that carry one of its hardware ids.
#pragma once

#include "driverinstall/console_text.h"
#include "driverinstall/exit_codes.h"
#include "driverinstall/setup_calls.h"

struct REMOVAL_CONTEXT {
    ISetupCalls* calls;
    const wchar_t* hardware_id;  // the id being removed
    bool restart;                // a removed device asked for a restart
    bool failed;                 // a matching device could not be removed
    int removed;                 // devices removed
};

using PER_DEVICE_FN = int (*)(HDEVINFO list, SP_DEVINFO_DATA* device, DWORD index, REMOVAL_CONTEXT* context);

// INSTALLER_EXIT_RESTART_NEEDED when a removed device needs a restart, else 1; *failed when a
// device or the class's device list could not be had or removed; *removed: how many went.
int RemoveDevices(const GUID& class_guid, const NameList& hardware_ids, ISetupCalls& calls, bool* failed, int* removed);
// Runs fn over the present devices of the class: 1, or -1 when the list cannot be made.
int EnumClassDevices(const GUID& class_guid, PER_DEVICE_FN fn, REMOVAL_CONTEXT* context);
// 1 removed or skipped, 0 not matching, -1 removal failed.
int RemoveMatchingDevice(HDEVINFO list, SP_DEVINFO_DATA* device, DWORD index, REMOVAL_CONTEXT* context);
// The strings of a NUL-separated list that ends in an empty string or after `chars` characters.
NameList SplitMultiString(const wchar_t* data, size_t chars);
