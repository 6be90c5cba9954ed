#include "outside/crossapi/capture_rings.h"

#include <new>

#include "outside/cardapi_sim/simcard_names.h"

namespace {

int RingIndex(uint32_t kind) { return kind == SIMCARD_KIND_VIDEO ? 0 : 1; }

// A consistent copy of the port's directory: the same even seq before and after.
bool ReadDirectory(const SIMCARD_CAPTURE_DIRECTORY* shared, SIMCARD_CAPTURE_DIRECTORY* out) {
    for (int tries = 0; tries < 1000; ++tries) {
        uint32_t seq = SimCardLoadAcquire(&shared->seq);
        *out = *shared;
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if ((seq & 1) == 0 && seq == __atomic_load_n(&shared->seq, __ATOMIC_RELAXED)) return true;
        Sleep(0);
    }
    return false;
}

// A ring of `count` slots of `stride` bytes from `offset` lies inside `total` bytes.
bool RingFits(uint32_t offset, uint32_t count, uint32_t stride, uint32_t total) {
    return count != 0 && stride > sizeof(SIMCARD_SLOT_HEADER) && offset >= sizeof(SIMCARD_CAPTURE_HEADER) &&
           uint64_t(offset) + uint64_t(count) * stride <= total;
}

}  // namespace

CCaptureRings::CCaptureRings() : m_pHeader(nullptr), m_rings() {}

CCaptureRings::~CCaptureRings() { Close(); }

bool CCaptureRings::Open(const GUID& serial, uint32_t port) {
    Close();
    wchar_t name[SIMCARD_NAME_CHARS];
    SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DIRECTORY, serial, port);
    CReadOnlyView_t directory;
    SIMCARD_CAPTURE_DIRECTORY d;
    if (!directory.Open(name) || directory.Bytes() < sizeof d ||
        !ReadDirectory(static_cast<const SIMCARD_CAPTURE_DIRECTORY*>(directory.Data()), &d))
        return false;
    if (d.magic != SIMCARD_DIRECTORY_MAGIC || d.state != SIMCARD_CAPTURE_RUNNING || d.capture_id == 0) return false;
    SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DATA, serial, port, d.owner_pid, d.capture_id);
    if (!m_view.Open(name)) return false;
    m_pHeader = static_cast<const SIMCARD_CAPTURE_HEADER*>(m_view.Data());
    if (!Check()) {
        Close();
        return false;
    }
    const uint32_t strides[2] = {m_pHeader->video_slot_stride, m_pHeader->audio_slot_stride};
    const uint32_t start = SimCardLoadAcquire(&m_pHeader->video_published);
    for (int i = 0; i < 2; ++i) {
        RING& r = m_rings[i];
        r.next = start;  // audio block p belongs to video frame p
        r.capacity = strides[i] - uint32_t(sizeof(SIMCARD_SLOT_HEADER));
        r.buffer = new (std::nothrow) uint8_t[r.capacity];
        if (!r.buffer) {
            Close();
            return false;
        }
    }
    return true;
}

bool CCaptureRings::Check() const {
    const SIMCARD_CAPTURE_HEADER* h = m_pHeader;
    if (m_view.Bytes() < sizeof *h) return false;
    uint32_t total = h->total_bytes;
    return h->magic == SIMCARD_CAPTURE_MAGIC && h->version == SIMCARD_SHARE_VERSION && total <= m_view.Bytes() &&
           RingFits(h->video_offset, h->video_slot_count, h->video_slot_stride, total) &&
           RingFits(h->audio_offset, h->audio_slot_count, h->audio_slot_stride, total);
}

void CCaptureRings::Close() {
    for (RING& r : m_rings) {
        delete[] r.buffer;
        r = RING();
    }
    m_view.Close();
    m_pHeader = nullptr;
}

bool CCaptureRings::ReadNext(uint32_t kind, SIMCARD_SLOT_HEADER* slot, const uint8_t** data) {
    if (!m_pHeader) return false;
    RING& r = m_rings[RingIndex(kind)];
    const uint32_t* published = kind == SIMCARD_KIND_VIDEO ? &m_pHeader->video_published : &m_pHeader->audio_published;
    const uint32_t slots = kind == SIMCARD_KIND_VIDEO ? m_pHeader->video_slot_count : m_pHeader->audio_slot_count;
    for (uint32_t tries = 0; tries <= slots; ++tries) {
        switch (SimCardReadSlot(m_pHeader, kind, r.next, r.buffer, r.capacity, slot)) {
        case SIMCARD_READ_OK:
            ++r.next;
            *data = r.buffer;
            return true;
        case SIMCARD_READ_NOT_YET:
            return false;
        default: {
            // Overwritten (this reader fell a whole ring behind) or unreadable: go on from the
            // oldest publication that the writer is not about to overwrite.
            uint32_t newest = SimCardLoadAcquire(published);
            uint32_t oldest = newest - slots + 1;
            r.next = int32_t(oldest - r.next) > 0 ? oldest : r.next + 1;
            break;
        }
        }
    }
    return false;
}
