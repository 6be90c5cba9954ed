// The test host's use of the older versions of the output interface.
#pragma once

#include <cstdio>

#include "DeckLinkAPI.h"

// The output of device through the older interface I, whose identifier is iid, handed to
// use(output, version); the output is released after it and the count printed.
template <class I, class USE>
bool UseOlderOutput(IDeckLink* device, REFIID iid, const char* version, USE& use) {
    I* output = nullptr;
    HRESULT hr = device->QueryInterface(iid, reinterpret_cast<void**>(&output));
    printf("%s query 0x%08lX\n", version, static_cast<unsigned long>(hr));
    if (!output) return false;
    use(output, version);
    printf("%s release %lu\n", version, output->Release());
    return true;
}

// use(output, version) with an output of device through IDeckLinkOutput_v11_4, _v10_11 and
// _v9_9 in turn ("v11_4", "v10_11", "v9_9"); use takes a pointer to any of them (a generic
// lambda). False when an output could not be had.
template <class USE>
bool ForEachOlderOutput(IDeckLink* device, USE use) {
    return UseOlderOutput<IDeckLinkOutput_v11_4>(device, IID_IDeckLinkOutput_v11_4, "v11_4", use) &&
           UseOlderOutput<IDeckLinkOutput_v10_11>(device, IID_IDeckLinkOutput_v10_11, "v10_11", use) &&
           UseOlderOutput<IDeckLinkOutput_v9_9>(device, IID_IDeckLinkOutput_v9_9, "v9_9", use);
}

// dlk_host older: on the first listed device, an output of each older version enables video,
// creates and queues frames, makes ancillary data and disables video; one line per call, led
// by the version.
int Older();
