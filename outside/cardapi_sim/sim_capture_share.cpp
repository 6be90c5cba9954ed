/*
 * One writer shares frames with readers in other processes without a lock, by means of sequence
 * numbers: odd while a record is being changed, even once it is complete. Open maps the directory,
 * builds the rings and only then announces them in the directory. After that each block goes
 * through Begin, the caller's writing and Publish with the same p. Close marks both mappings
 * stopped before it lets go of them.
 */
#include "outside/cardapi_sim/sim_capture_share.h"

#include <cstring>

#include "cardapi/fourcc.h"
#include "outside/cardapi_sim/sim_named.h"
#include "outside/cardapi_sim/sim_picture.h"
#include "outside/cardapi_sim/simcard_names.h"

namespace {

// Rounds up to a multiple of a, which must not be 0: 4097 with 4096 gives 8192, while 4096 stays
// as it is. The sum v + a - 1 has to fit in 32 bits.
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Captures of this process are numbered from 1 on; with the process id they name the rings.
volatile LONG g_nCaptureIds = 0;

}  // namespace

CCaptureShare::CCaptureShare()
    : m_hDirectory(nullptr), m_pDirectory(nullptr), m_hData(nullptr), m_pHeader(nullptr), m_nCaptureId(0) {}

void CCaptureShare::WriteDirectory(uint32_t state, uint32_t capture_id) {
    SIMCARD_CAPTURE_DIRECTORY* d = m_pDirectory;
    // The | 1 also copes with a number left odd by a writer that ended halfway: 4 becomes 5 and
    // then 6, and a leftover 5 stays 5 and then becomes 6.
    const uint32_t changing = __atomic_load_n(&d->seq, __ATOMIC_RELAXED) | 1;
    __atomic_store_n(&d->seq, changing, __ATOMIC_RELAXED);
    // Keeps the field writes below from becoming visible before the odd number, which would let a
    // reader take a half-changed directory for a complete one.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    d->magic = SIMCARD_DIRECTORY_MAGIC;
    d->version = SIMCARD_SHARE_VERSION;
    d->state = state;
    d->owner_pid = GetCurrentProcessId();
    d->capture_id = capture_id;
    SimCardStoreRelease(&d->seq, changing + 1);
}

bool CCaptureShare::Open(const GUID& serial, uint32_t port, const FRAME_LAYOUT* layout, uint32_t audio_capacity) {
    // Lets go of what an earlier Open left, so an object can be opened again.
    Close();
    wchar_t name[SIMCARD_NAME_CHARS];
    SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DIRECTORY, serial, port);
    void* view = nullptr;
    bool existed = false;
    m_hDirectory = CreateNamedMapping(name, SIMCARD_DIRECTORY_BYTES, &view, &existed);
    if (!m_hDirectory) return false;
    m_pDirectory = static_cast<SIMCARD_CAPTURE_DIRECTORY*>(view);
    // Without a layout there are no rings, and the directory says so with id 0, which the counter
    // does not give out until it wraps.
    m_nCaptureId = layout ? uint32_t(InterlockedIncrement(&g_nCaptureIds)) : 0;
    if (layout) {
        // Slots start at multiples of 4096 bytes for video and 64 for audio: a header and frame of
        // 10000 bytes together take a stride of 12288. The first 4096 bytes of the mapping are
        // kept for the capture header.
        const uint32_t videoStride = AlignUp(sizeof(SIMCARD_SLOT_HEADER) + layout->frame_bytes, 4096);
        const uint32_t audioStride = AlignUp(sizeof(SIMCARD_SLOT_HEADER) + audio_capacity, 64);
        const uint32_t videoOffset = 4096;
        const uint32_t audioOffset = videoOffset + SIMCARD_VIDEO_SLOTS * videoStride;
        const uint32_t total = audioOffset + SIMCARD_AUDIO_SLOTS * audioStride;
        SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DATA, serial, port, GetCurrentProcessId(), m_nCaptureId);
        m_hData = CreateNamedMapping(name, total, &view, &existed);
        if (!m_hData) {
            Close();
            return false;
        }
        m_pHeader = static_cast<SIMCARD_CAPTURE_HEADER*>(view);
        SIMCARD_CAPTURE_HEADER h = {};
        h.magic = SIMCARD_CAPTURE_MAGIC;
        h.version = SIMCARD_SHARE_VERSION;
        h.header_bytes = sizeof(h);
        h.total_bytes = total;
        h.video_standard = uint32_t(layout->video_standard);
        h.width = uint32_t(layout->width);
        h.height = uint32_t(layout->height);
        h.progressive = layout->interlaced ? 0 : 1;
        h.rate_num = uint32_t(layout->rate_num);
        h.rate_den = uint32_t(layout->rate_den);
        h.video_sample_bits = uint32_t(layout->video_sample_bits);
        h.fourcc = layout->video_sample_bits == 10 ? FOURCC_V210 : FOURCC_UYVY;
        h.line_bytes = uint32_t(layout->line_bytes);
        h.frame_bytes = uint32_t(layout->frame_bytes);
        h.video_slot_count = SIMCARD_VIDEO_SLOTS;
        h.video_slot_stride = videoStride;
        h.video_offset = videoOffset;
        h.audio_slot_count = SIMCARD_AUDIO_SLOTS;
        h.audio_slot_stride = audioStride;
        h.audio_offset = audioOffset;
        h.audio_capacity = audio_capacity;
        h.audio_channels = 2;
        h.audio_bits = 16;
        h.audio_rate = 48000;
        h.state = SIMCARD_CAPTURE_RUNNING;
        *m_pHeader = h;
        // The bars are drawn once and copied to the other slots, so that delivering a frame later
        // needs no full redraw. The header is already in place, as Slot works from it.
        uint8_t* first = reinterpret_cast<uint8_t*>(Slot(SIMCARD_KIND_VIDEO, 0) + 1);
        FillColourBars(first, *layout);
        for (uint32_t i = 1; i < SIMCARD_VIDEO_SLOTS; ++i) {
            std::memcpy(Slot(SIMCARD_KIND_VIDEO, i) + 1, first, size_t(layout->frame_bytes));
        }
    }
    // Comes last, so that a reader led here by the directory finds the header and pictures
    // finished.
    WriteDirectory(SIMCARD_CAPTURE_RUNNING, m_nCaptureId);
    return true;
}

void CCaptureShare::Close() {
    if (m_pHeader) SimCardStoreRelease(&m_pHeader->state, SIMCARD_CAPTURE_STOPPED);
    if (m_pDirectory) WriteDirectory(SIMCARD_CAPTURE_STOPPED, m_nCaptureId);
    // CloseNamedMapping takes the address of a void pointer, hence the local copy; the members are
    // cleared by hand, which makes a second Close do nothing to the shared state.
    void* view = m_pHeader;
    CloseNamedMapping(&m_hData, &view);
    m_pHeader = nullptr;
    view = m_pDirectory;
    CloseNamedMapping(&m_hDirectory, &view);
    m_pDirectory = nullptr;
}

SIMCARD_SLOT_HEADER* CCaptureShare::Slot(uint32_t kind, uint32_t p) const {
    return const_cast<SIMCARD_SLOT_HEADER*>(SimCardSlot(m_pHeader, kind, p));
}

uint8_t* CCaptureShare::Begin(uint32_t kind, uint32_t p) {
    SIMCARD_SLOT_HEADER* s = Slot(kind, p);
    // The number also tells which publication the slot holds: p = 3 writes 7 here and 8 in
    // Publish, so a reader notices when its slot has been reused.
    __atomic_store_n(&s->seq, 2 * p + 1, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    return reinterpret_cast<uint8_t*>(s + 1);
}

void CCaptureShare::Publish(uint32_t kind, uint32_t p, uint32_t length, uint64_t counter, int64_t time_us) {
    SIMCARD_SLOT_HEADER* s = Slot(kind, p);
    s->length = length;
    s->frame_counter = counter;
    s->time_us = time_us;
    s->kind = kind;
    // The release order makes length, times and data visible before the even number. The ring's
    // count is raised after that, so a reader that follows the count finds the slot complete.
    SimCardStoreRelease(&s->seq, 2 * p + 2);
    SimCardStoreRelease(kind == SIMCARD_KIND_VIDEO ? &m_pHeader->video_published : &m_pHeader->audio_published, p + 1);
}
