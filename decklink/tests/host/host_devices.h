// What a host opens first: the server's iterator, the first device it lists, and the output of
// the n-th device that has one.
#pragma once

#include "DeckLinkAPI.h"

// The iterator, or NULL after a line naming the failed creation.
IDeckLinkIterator* NewIterator();
// The first device the iterator lists, with one reference; NULL when there is none.
IDeckLink* FirstDevice();
// The output of the index-th device (from 0) that has one, and that device in *device_out,
// each with one reference; NULL when there is no such device.
IDeckLinkOutput* OpenOutput(int index, IDeckLink** device_out);
