// CDeviceNotices: the caller's device-changed callback, called by the link's heartbeat thread
// once for every device-change notice of the service. The callback runs under the object's
// lock, so that none runs after Set has replaced it (a callback may replace itself).
#pragma once

#include "cardapi/zrapi_records.h"
#include "outside/crossapi/ref_counted.h"
#include "service/lock.h"

class CDeviceNotices : public CRefCounted_t {
public:
    void Set(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx) {
        ATLock_t hold(&m_lock);
        m_pfnChanged = cb;
        m_pCtx = ctx;
    }
    // No caller reads the two values; the library passes 0.
    void Notify() {
        ATLock_t hold(&m_lock);
        if (m_pfnChanged) m_pfnChanged(0, 0, m_pCtx);
    }

private:
    TLock_t m_lock;
    ZRAPI_DEVICE_CHANGED_CB m_pfnChanged = nullptr;
    void* m_pCtx = nullptr;
};
