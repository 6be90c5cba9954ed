// MEDIASAMPLEPOOLDATA: a pool item (common/fifolist.h) owning one media sample whose data the
// image library allocates.
#pragma once

#include "cardapi/mediasample.h"
#include "common/fifolist.h"

struct MEDIASAMPLEPOOLDATA {
    MediaSample* sample;  // NULL when it could not be allocated

    MEDIASAMPLEPOOLDATA();
    ~MEDIASAMPLEPOOLDATA();
    MEDIASAMPLEPOOLDATA(const MEDIASAMPLEPOOLDATA&) = delete;
    MEDIASAMPLEPOOLDATA& operator=(const MEDIASAMPLEPOOLDATA&) = delete;

    static MEDIASAMPLEPOOLDATA* NewItem();
    static void DeleteItem(MEDIASAMPLEPOOLDATA* item);
};

typedef CFifoList<MEDIASAMPLEPOOLDATA> CMediaSamplePool;

// Allocates every free item's sample with alloc (an image-library call returning 0 on
// success), under the free-list lock; false when an item or its data could not be had.
template <class F>
bool AllocateFreeSamples(CMediaSamplePool* pool, F alloc) {
    bool ok = true;
    CMediaSamplePool::List* free = pool->LockFree();
    for (MEDIASAMPLEPOOLDATA* item : *free) {
        if (item == nullptr || item->sample == nullptr || alloc(item->sample) != 0 ||
            item->sample->planes[0] == nullptr)
            ok = false;
    }
    pool->UnlockFree();
    return ok;
}
