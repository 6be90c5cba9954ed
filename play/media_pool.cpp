/*
 * Creates and frees pool items without throwing: a failed allocation gives null, and the
 * destructor releases the sample's data before the sample itself.
 */
#include "play/media_pool.h"

#include <new>

#include "cardapi/picturo.h"

MEDIASAMPLEPOOLDATA::MEDIASAMPLEPOOLDATA() : sample(new (std::nothrow) MediaSample) {}

MEDIASAMPLEPOOLDATA::~MEDIASAMPLEPOOLDATA() {
    if (sample) {
        YTMedia_ReleaseSample(sample);
        delete sample;
    }
}

MEDIASAMPLEPOOLDATA* MEDIASAMPLEPOOLDATA::NewItem() { return new (std::nothrow) MEDIASAMPLEPOOLDATA; }

void MEDIASAMPLEPOOLDATA::DeleteItem(MEDIASAMPLEPOOLDATA* item) { delete item; }
