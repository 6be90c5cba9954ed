#include "decklink/engine/picture_pool.h"

#include <new>

#include "decklink/engine/video_frame.h"

CPicturePool_t::~CPicturePool_t() {
    for (CZRMutableVideoFrame* picture : m_free) picture->Release();
}

CZRMutableVideoFrame* CPicturePool_t::Take(const FRAME_LAYOUT& layout) {
    CZRMutableVideoFrame* picture = nullptr;
    m_lock.Enter();
    if (!m_free.empty()) {
        picture = m_free.back();
        m_free.pop_back();
    }
    m_lock.Leave();
    if (!picture) {
        picture = new (std::nothrow) CZRMutableVideoFrame;
        if (!picture) return nullptr;
        CEngineLocker_t locker(m_lock);
        ++m_nMade;
    }
    if (FAILED(picture->ResizeBuffer(layout.block_bytes, layout.width, layout.height, layout.line_bytes,
                                     bmdFormat8BitYUV))) {
        Give(picture);
        return nullptr;
    }
    return picture;
}

void CPicturePool_t::Give(CZRMutableVideoFrame* picture) {
    if (!picture) return;
    picture->AddRef();
    const bool kept_elsewhere = picture->Release() > 1;
    CEngineLocker_t locker(m_lock);
    if (kept_elsewhere) {
        // Its last holder deletes it.
        --m_nMade;
        picture->Release();
    } else {
        m_free.push_back(picture);
    }
}

int CPicturePool_t::Count() {
    CEngineLocker_t locker(m_lock);
    return m_nMade;
}
