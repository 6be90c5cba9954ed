/*
 * Lends pictures out and takes them back through a free list under m_lock, so that buffers are
 * reused, the newest return first. Take and Copy share one path, which resizes whatever picture it
 * gets to the size asked for; Give then tells from the reference count whether the picture can be
 * lent again.
 */
#include "decklink/engine/picture_pool.h"

#include <new>

#include "common/stream_copy.h"
#include "decklink/engine/video_frame.h"

CPicturePool_t::~CPicturePool_t() {
    for (CZRMutableVideoFrame* picture : m_free) picture->Release();
}

CZRMutableVideoFrame* CPicturePool_t::TakeSized(int64_t size, int width, int height, int row_bytes,
                                                BMDPixelFormat format) {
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
    // A picture whose resize fails is not lost: Give puts it back on the free list, still counted
    // in m_nMade.
    if (FAILED(picture->ResizeBuffer(size, width, height, row_bytes, format))) {
        Give(picture);
        return nullptr;
    }
    return picture;
}

CZRMutableVideoFrame* CPicturePool_t::Take(const FRAME_LAYOUT& layout) {
    return TakeSized(layout.block_bytes, layout.width, layout.height, layout.line_bytes, bmdFormat8BitYUV);
}

CZRMutableVideoFrame* CPicturePool_t::Copy(IDeckLinkVideoFrame* frame) {
    void* bytes = nullptr;
    if (frame->GetBytes(&bytes) != S_OK || !bytes) return nullptr;
    const int row_bytes = int(frame->GetRowBytes()), height = int(frame->GetHeight());
    const int64_t size = int64_t(row_bytes) * height;
    CZRMutableVideoFrame* picture = TakeSized(size, int(frame->GetWidth()), height, row_bytes, frame->GetPixelFormat());
    if (picture) StreamCopy(picture->Bytes(), static_cast<const uint8_t*>(bytes), size_t(size));
    return picture;
}

void CPicturePool_t::Give(CZRMutableVideoFrame* picture) {
    if (!picture) return;
    // The extra AddRef lets Release report the count without dropping the pool's own reference: 1
    // means that the pool is the sole holder, 2 or more that someone else still has the picture.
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
