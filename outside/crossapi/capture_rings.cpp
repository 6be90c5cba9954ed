#include "outside/crossapi/capture_rings.h"

#include <algorithm>
#include <cstring>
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

// The ring lies inside `total` bytes, after the header.
bool RingFits(const SIMCARD_RING& ring, uint32_t total) {
    return ring.count != 0 && ring.stride > sizeof(SIMCARD_SLOT_HEADER) &&
           ring.offset >= sizeof(SIMCARD_CAPTURE_HEADER) &&
           uint64_t(ring.offset) + uint64_t(ring.count) * ring.stride <= total;
}

// Both rings as one copy of the capture's header describes them, when they fit its view.
bool ReadGeometry(const CReadOnlyView_t& view, SIMCARD_RING* video, SIMCARD_RING* audio) {
    SIMCARD_CAPTURE_HEADER h;
    if (view.Bytes() < sizeof h) return false;
    std::memcpy(&h, view.Data(), sizeof h);
    *video = SimCardRing(&h, SIMCARD_KIND_VIDEO);
    *audio = SimCardRing(&h, SIMCARD_KIND_AUDIO);
    return h.magic == SIMCARD_CAPTURE_MAGIC && h.version == SIMCARD_SHARE_VERSION && h.total_bytes <= view.Bytes() &&
           RingFits(*video, h.total_bytes) && RingFits(*audio, h.total_bytes);
}

// The bytes that a slot of the ring holds.
uint32_t SlotCapacity(const SIMCARD_RING& ring) { return ring.stride - uint32_t(sizeof(SIMCARD_SLOT_HEADER)); }

}  // namespace

CCaptureRings::CCaptureRings()
    : m_pHeader(nullptr), m_video(), m_audio(), m_nNext(0), m_bAudioDue(false), m_pBuffer(nullptr) {}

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
    // The geometry is taken once: the header's writer, or anybody, may change it later.
    if (!m_view.Open(name) || !ReadGeometry(m_view, &m_video, &m_audio)) {
        Close();
        return false;
    }
    m_pBuffer = new (std::nothrow) uint8_t[std::max(SlotCapacity(m_video), SlotCapacity(m_audio))];
    if (!m_pBuffer) {
        Close();
        return false;
    }
    m_pHeader = static_cast<const SIMCARD_CAPTURE_HEADER*>(m_view.Data());
    m_nNext = Published(SIMCARD_KIND_VIDEO);
    m_bAudioDue = false;
    return true;
}

void CCaptureRings::Close() {
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_view.Close();
    m_pHeader = nullptr;
}

uint32_t CCaptureRings::Published(uint32_t kind) const {
    return SimCardLoadAcquire(SimCardPublished(m_pHeader, kind));
}

int CCaptureRings::Read(uint32_t kind, uint32_t p, SIMCARD_SLOT_HEADER* slot) {
    const SIMCARD_RING& ring = Ring(kind);
    return SimCardReadRingSlot(m_pHeader, ring, SimCardPublished(m_pHeader, kind), p, m_pBuffer, SlotCapacity(ring),
                               slot);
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
    const uint32_t slots = m_video.count;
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
