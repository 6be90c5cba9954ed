#include "outside/crossapi/capture_rings.h"

#include <algorithm>
#include <new>

#include "outside/cardapi_sim/simcard_names.h"

namespace {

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

CCaptureRings::CCaptureRings()
    : m_pHeader(nullptr), m_nNext(0), m_bAudioDue(false), m_pBuffer(nullptr), m_nCapacity(0) {}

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
    // One buffer holds a slot of either ring.
    m_nCapacity = std::max(m_pHeader->video_slot_stride, m_pHeader->audio_slot_stride) -
                  uint32_t(sizeof(SIMCARD_SLOT_HEADER));
    m_pBuffer = new (std::nothrow) uint8_t[m_nCapacity];
    if (!m_pBuffer) {
        Close();
        return false;
    }
    m_nNext = Published(SIMCARD_KIND_VIDEO);
    m_bAudioDue = false;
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
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nCapacity = 0;
    m_view.Close();
    m_pHeader = nullptr;
}

uint32_t CCaptureRings::Published(uint32_t kind) const {
    return SimCardLoadAcquire(kind == SIMCARD_KIND_VIDEO ? &m_pHeader->video_published : &m_pHeader->audio_published);
}

int CCaptureRings::Read(uint32_t kind, uint32_t p, SIMCARD_SLOT_HEADER* slot) {
    return SimCardReadSlot(m_pHeader, kind, p, m_pBuffer, m_nCapacity, slot);
}

CCaptureRings::READ CCaptureRings::ReadNext(SIMCARD_SLOT_HEADER* slot, const uint8_t** data) {
    if (!m_pHeader) return READ_NONE;
    *data = m_pBuffer;
    if (m_bAudioDue) {
        int r = Read(SIMCARD_KIND_AUDIO, m_nNext - 1, slot);
        // A frame's audio is published before the next frame: once that one is, it never comes.
        if (r == SIMCARD_READ_NOT_YET && int32_t(Published(SIMCARD_KIND_VIDEO) - m_nNext) <= 0) return READ_LATER;
        m_bAudioDue = false;
        if (r == SIMCARD_READ_OK) return READ_AUDIO;
    }
    const uint32_t slots = m_pHeader->video_slot_count;
    for (uint32_t tries = 0; tries <= slots; ++tries) {
        int r = Read(SIMCARD_KIND_VIDEO, m_nNext, slot);
        if (r == SIMCARD_READ_NOT_YET) return READ_NONE;
        if (r == SIMCARD_READ_OK) {
            ++m_nNext;
            m_bAudioDue = true;
            return READ_VIDEO;
        }
        // Overwritten (this reader fell a whole ring behind) or unreadable: go on from the
        // oldest frame that the writer is not about to overwrite.
        uint32_t oldest = Published(SIMCARD_KIND_VIDEO) - slots + 1;
        m_nNext = int32_t(oldest - m_nNext) > 0 ? oldest : m_nNext + 1;
    }
    return READ_NONE;
}
