/*
 * Removes the present devices of a setup class that match given ids. RemoveDevices enumerates the
 * class once for each id, and RemoveMatchingDevice tests and removes a single device. Results
 * gather in the shared context, since the enumeration ignores what the callback returns.
 */
#include "driverinstall/device_removal.h"

#include <cfgmgr32.h>

#include <cwchar>

namespace {

bool SameId(const wchar_t* a, const wchar_t* b) {
    return _wcsnicmp(a, b, MAX_PATH) == 0;
}

bool PropertyHasId(HDEVINFO list, SP_DEVINFO_DATA* device, DWORD property, const wchar_t* id) {
    wchar_t data[4096];
    DWORD bytes = 0;
    // A property that is missing or larger than the buffer makes the call fail and counts as no
    // match.
    if (!SetupDiGetDeviceRegistryPropertyW(list, device, property, nullptr, reinterpret_cast<BYTE*>(data),
                                           sizeof(data), &bytes))
        return false;
    for (const std::wstring& entry : SplitMultiString(data, bytes / sizeof(wchar_t)))
        if (SameId(entry.c_str(), id)) return true;
    return false;
}

}  // namespace

// Stops at an empty string or at the given length, so a missing final NUL does no harm: "A\0B\0\0"
// with 5 characters gives A and B.
NameList SplitMultiString(const wchar_t* data, size_t chars) {
    NameList list;
    size_t at = 0;
    while (at < chars && data[at]) {
        size_t end = at;
        while (end < chars && data[end]) ++end;
        list.emplace_back(data + at, end - at);
        at = end + 1;
    }
    return list;
}

int RemoveMatchingDevice(HDEVINFO list, SP_DEVINFO_DATA* device, DWORD, REMOVAL_CONTEXT* context) {
    wchar_t instance[200] = L"";
    // The list is always the local machine's, for which this is the device-id call.
    if (CM_Get_Device_IDW(device->DevInst, instance, 200, 0) != CR_SUCCESS) return 1;
    const wchar_t* id = context->hardware_id;
    // The id may be the device's own instance id, one of its hardware ids or one of its compatible
    // ids.
    if (!SameId(instance, id) && !PropertyHasId(list, device, SPDRP_HARDWAREID, id) &&
        !PropertyHasId(list, device, SPDRP_COMPATIBLEIDS, id))
        return 0;
    bool restart = false;
    bool removed = context->calls->RemoveDevice(list, device, &restart);
    // The flags only ever turn on, so one device's restart or failure survives later successes. A
    // restart request counts only when the removal succeeded.
    context->restart |= removed && restart;
    context->failed |= !removed;
    context->removed += removed;
    Say(L"remove %ls %ls\n", instance, removed ? L"succeeded" : L"failed");
    return removed ? 1 : -1;
}

int EnumClassDevices(const GUID& class_guid, PER_DEVICE_FN fn, REMOVAL_CONTEXT* context) {
    HDEVINFO list = SetupDiGetClassDevsExW(&class_guid, nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
    if (list == INVALID_HANDLE_VALUE) return -1;
    SP_DEVINFO_DATA device = {};
    // SetupDiEnumDeviceInfo fails unless the structure's size is set beforehand.
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(list, index, &device); ++index) fn(list, &device, index, context);
    SetupDiDestroyDeviceInfoList(list);
    return 1;
}

int RemoveDevices(const GUID& class_guid, const NameList& hardware_ids, ISetupCalls& calls, bool* failed, int* removed) {
    REMOVAL_CONTEXT context = {&calls, nullptr, false, false, 0};
    for (const std::wstring& id : hardware_ids) {
        context.hardware_id = id.c_str();
        // A class list that cannot be opened marks the failure, and the remaining ids are still
        // tried.
        if (EnumClassDevices(class_guid, RemoveMatchingDevice, &context) < 0) context.failed = true;
    }
    *failed = context.failed;
    *removed = context.removed;
    // The restart code can come together with failed set, so callers need to look at both.
    return context.restart ? INSTALLER_EXIT_RESTART_NEEDED : 1;
}
