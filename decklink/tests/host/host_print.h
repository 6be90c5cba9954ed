// What the test host reads from one device: names, attributes, configuration, status, its
// output's display modes and mode support, printed one line per item.
#pragma once

#include "DeckLinkAPI.h"

void PrintDevice(int index, IDeckLink* device);
// The same queries without printing (the unload loop's use of the server).
void CountDevice(IDeckLink* device);
