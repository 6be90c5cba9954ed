/*
 * Creates the DeckLink iterator through COM and walks it to find a device or an output. COM must
 * already be initialised on the calling thread, and whatever is returned carries a reference the
 * caller must release.
 */
#include "decklink/tests/host/host_devices.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>

IDeckLinkIterator* NewIterator() {
    IDeckLinkIterator* iterator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CDeckLinkIterator, nullptr, CLSCTX_ALL, IID_IDeckLinkIterator,
                                  reinterpret_cast<void**>(&iterator));
    if (FAILED(hr)) printf("CoCreateInstance iterator 0x%08lX\n", static_cast<unsigned long>(hr));
    return iterator;
}

IDeckLink* FirstDevice() {
    IDeckLinkIterator* iterator = NewIterator();
    if (!iterator) return nullptr;
    IDeckLink* device = nullptr;
    if (iterator->Next(&device) != S_OK) device = nullptr;
    iterator->Release();
    return device;
}

IDeckLinkOutput* OpenOutput(int index, IDeckLink** device_out) {
    IDeckLinkIterator* iterator = NewIterator();
    if (!iterator) return nullptr;
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = nullptr;
    // index drops just for devices that have an output, since && skips the decrement when the
    // query fails. With index 1 and devices A (no output), B and C, A is passed over, B takes
    // index to 0 and C matches.
    while (!output && iterator->Next(&device) == S_OK) {
        IDeckLinkOutput* candidate = nullptr;
        if (device->QueryInterface(IID_IDeckLinkOutput, reinterpret_cast<void**>(&candidate)) == S_OK &&
            index-- == 0) {
            output = candidate;
            *device_out = device;
            break;
        }
        if (candidate) candidate->Release();
        device->Release();
    }
    iterator->Release();
    return output;
}
