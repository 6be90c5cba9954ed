// Captured frames and audio blocks of the simulated cards, published in named shared memory
// for other processes (the client library reads every frame and block from here; the service
// only wakes its clients). Layouts are the same in 64-bit and 32-bit code.
//
// Per capture port, the directory "Global\QCSIM_CAPTURE_<serial>_<port>" (4,096 bytes,
// SIMCARD_CAPTURE_DIRECTORY) names the port's newest capture. Each capture publishes into its
// own mapping "Global\QCSIM_CAPTURE_<serial>_<port>_<owner_pid>_<capture_id>": a
// SIMCARD_CAPTURE_HEADER at offset 0, then a ring of SIMCARD_VIDEO_SLOTS video slots at
// video_offset and a ring of SIMCARD_AUDIO_SLOTS audio slots at audio_offset. A slot is a
// SIMCARD_SLOT_HEADER followed by its bytes; slot strides are in the header.
//
// Publication p (0 for the capture's first frame, counted separately for video and audio) goes
// to slot p % slot count. The writer sets the slot's seq to 2p+1, writes the bytes and the
// header fields, sets seq to 2p+2 (release) and then the ring's published count to p+1
// (release). A reader that wants publication p (below the published count) checks that seq is
// 2p+2 before and after copying; anything else means the slot was overwritten meanwhile
// (SimCardReadSlot below does exactly this). Readers never write.
//
// Content: video is UYVY (8-bit) or v210 (10-bit) colour bars, frame_bytes a frame; its first
// 16 bytes carry the frame counter as a little-endian u64 and then its bitwise complement
// (SimCardReadStamp). Audio is one block per video frame: two interleaved 16-bit channels at
// 48 kHz, GetAudioSamplesPerFrame(frame counter) samples, carrying a 1 kHz tone whose value
// at absolute sample s is SimCardToneSample(s, channel) (channel 1 is half as loud).
#pragma once

#include <cstdint>
#include <cstring>

#include "cardapi/layout_check.h"

enum : uint32_t {
    SIMCARD_DIRECTORY_MAGIC = 0x44435153,  // "SQCD"
    SIMCARD_CAPTURE_MAGIC = 0x43435153,    // "SQCC"
    SIMCARD_SHARE_VERSION = 1,
    SIMCARD_DIRECTORY_BYTES = 4096,
    SIMCARD_VIDEO_SLOTS = 4,
    SIMCARD_AUDIO_SLOTS = 16,
    SIMCARD_STAMP_BYTES = 16,
    SIMCARD_CAPTURE_STOPPED = 0,
    SIMCARD_CAPTURE_RUNNING = 1,
};

struct SIMCARD_CAPTURE_DIRECTORY {
    uint32_t magic;       // SIMCARD_DIRECTORY_MAGIC once written
    uint32_t version;     // SIMCARD_SHARE_VERSION
    uint32_t seq;         // odd while the fields below change
    uint32_t state;       // SIMCARD_CAPTURE_RUNNING or _STOPPED
    uint32_t owner_pid;   // process of the library that captures
    uint32_t capture_id;  // names the capture's mapping; 0 = none
    uint32_t reserved[2];
};

struct SIMCARD_CAPTURE_HEADER {
    uint32_t magic;               // SIMCARD_CAPTURE_MAGIC
    uint32_t version;
    uint32_t header_bytes;        // sizeof(SIMCARD_CAPTURE_HEADER)
    uint32_t total_bytes;         // size of the mapping
    uint32_t video_standard;
    uint32_t width;
    uint32_t height;
    uint32_t progressive;
    uint32_t rate_num;
    uint32_t rate_den;
    uint32_t video_sample_bits;   // 8 (UYVY) or 10 (v210)
    uint32_t fourcc;
    uint32_t line_bytes;
    uint32_t frame_bytes;
    uint32_t video_slot_count;
    uint32_t video_slot_stride;   // bytes from one slot header to the next
    uint32_t video_offset;        // first video slot header
    uint32_t audio_slot_count;
    uint32_t audio_slot_stride;
    uint32_t audio_offset;
    uint32_t audio_capacity;      // bytes an audio slot holds
    uint32_t audio_channels;      // 2
    uint32_t audio_bits;          // 16
    uint32_t audio_rate;          // 48000
    uint32_t video_published;     // video publications complete (release)
    uint32_t audio_published;     // audio publications complete (release)
    uint32_t state;               // SIMCARD_CAPTURE_RUNNING until the capture stops
    uint32_t reserved[5];
};

enum : uint32_t { SIMCARD_KIND_AUDIO = 1, SIMCARD_KIND_VIDEO = 2 };  // as ZRAPI_CAPTURE_DATA.kind

struct SIMCARD_SLOT_HEADER {
    uint32_t seq;             // 2p+1 while publication p is written, 2p+2 once complete
    uint32_t length;          // bytes that follow
    uint64_t frame_counter;   // the capture's frame counter (audio: of its video frame)
    int64_t time_us;          // microseconds from the capture's start to publication
    uint32_t kind;            // SIMCARD_KIND_VIDEO or SIMCARD_KIND_AUDIO
    uint32_t reserved;
};

ZR_ASSERT_SIZE(SIMCARD_CAPTURE_DIRECTORY, 32, 32);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_DIRECTORY, seq, 8, 8);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_DIRECTORY, capture_id, 20, 20);
ZR_ASSERT_SIZE(SIMCARD_CAPTURE_HEADER, 128, 128);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_HEADER, frame_bytes, 52, 52);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_HEADER, video_offset, 64, 64);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_HEADER, audio_capacity, 80, 80);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_HEADER, video_published, 96, 96);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_HEADER, audio_published, 100, 100);
ZR_ASSERT_OFFSET(SIMCARD_CAPTURE_HEADER, state, 104, 104);
ZR_ASSERT_SIZE(SIMCARD_SLOT_HEADER, 32, 32);
ZR_ASSERT_OFFSET(SIMCARD_SLOT_HEADER, frame_counter, 8, 8);
ZR_ASSERT_OFFSET(SIMCARD_SLOT_HEADER, time_us, 16, 16);
ZR_ASSERT_OFFSET(SIMCARD_SLOT_HEADER, kind, 24, 24);

// Cross-process ordering of the 32-bit publication words (plain aligned words in the mapping).
inline uint32_t SimCardLoadAcquire(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
inline void SimCardStoreRelease(uint32_t* p, uint32_t v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

// Where one ring of a capture mapping lies. A reader takes it once from a header that it has
// checked, since the writer's header is anybody's to rewrite.
struct SIMCARD_RING {
    uint32_t count;
    uint32_t stride;  // bytes from one slot header to the next
    uint32_t offset;  // of the first slot header, from the mapping's start
};

inline SIMCARD_RING SimCardRing(const SIMCARD_CAPTURE_HEADER* h, uint32_t kind) {
    if (kind == SIMCARD_KIND_VIDEO) return {h->video_slot_count, h->video_slot_stride, h->video_offset};
    return {h->audio_slot_count, h->audio_slot_stride, h->audio_offset};
}

inline const uint32_t* SimCardPublished(const SIMCARD_CAPTURE_HEADER* h, uint32_t kind) {
    return kind == SIMCARD_KIND_VIDEO ? &h->video_published : &h->audio_published;
}

inline const SIMCARD_SLOT_HEADER* SimCardRingSlot(const void* mapping, const SIMCARD_RING& ring,
                                                  uint32_t publication) {
    return reinterpret_cast<const SIMCARD_SLOT_HEADER*>(static_cast<const uint8_t*>(mapping) + ring.offset +
                                                        size_t(publication % ring.count) * ring.stride);
}

inline const SIMCARD_SLOT_HEADER* SimCardSlot(const SIMCARD_CAPTURE_HEADER* h, uint32_t kind, uint32_t publication) {
    return SimCardRingSlot(h, SimCardRing(h, kind), publication);
}

enum SIMCARD_READ_RESULT {
    SIMCARD_READ_OK = 0,
    SIMCARD_READ_NOT_YET = 1,       // not published yet
    SIMCARD_READ_OVERWRITTEN = 2,   // gone, or overwritten while it was copied
    SIMCARD_READ_TOO_SMALL = 3,     // dst holds fewer bytes than the slot
};

// Copies publication p of a ring of the mapping into dst and its header into *slot; published
// is the ring's published count.
inline int SimCardReadRingSlot(const void* mapping, const SIMCARD_RING& ring, const uint32_t* published, uint32_t p,
                               void* dst, uint32_t capacity, SIMCARD_SLOT_HEADER* slot) {
    if (p - SimCardLoadAcquire(published) < 0x80000000u) return SIMCARD_READ_NOT_YET;  // p >= published
    const SIMCARD_SLOT_HEADER* s = SimCardRingSlot(mapping, ring, p);
    const uint32_t want = 2 * p + 2;
    if (SimCardLoadAcquire(&s->seq) != want) return SIMCARD_READ_OVERWRITTEN;
    SIMCARD_SLOT_HEADER copy = *s;
    if (copy.length > capacity) return SIMCARD_READ_TOO_SMALL;
    std::memcpy(dst, s + 1, copy.length);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&s->seq, __ATOMIC_RELAXED) != want) return SIMCARD_READ_OVERWRITTEN;
    copy.seq = want;
    *slot = copy;
    return SIMCARD_READ_OK;
}

// The same, with the geometry of the mapping's own header.
inline int SimCardReadSlot(const SIMCARD_CAPTURE_HEADER* h, uint32_t kind, uint32_t p, void* dst, uint32_t capacity,
                           SIMCARD_SLOT_HEADER* slot) {
    return SimCardReadRingSlot(h, SimCardRing(h, kind), SimCardPublished(h, kind), p, dst, capacity, slot);
}

// The frame counter stamped into the first 16 bytes of a frame; false when they carry none.
inline bool SimCardReadStamp(const uint8_t* frame, uint64_t* counter) {
    uint64_t value, check;
    std::memcpy(&value, frame, 8);
    std::memcpy(&check, frame + 8, 8);
    *counter = value;
    return check == ~value;
}

// The tone of the captured audio: 1 kHz, one period every 48 samples; channel 1 at half level.
inline int16_t SimCardToneSample(uint64_t sample, int channel) {
    static const int16_t kPeriod[48] = {
        0,     1069,  2120,  3135,  4096,  4987,  5793,  6499,  7094,  7568,  7913,  8122,
        8192,  8122,  7913,  7568,  7094,  6499,  5793,  4987,  4096,  3135,  2120,  1069,
        0,     -1069, -2120, -3135, -4096, -4987, -5793, -6499, -7094, -7568, -7913, -8122,
        -8192, -8122, -7913, -7568, -7094, -6499, -5793, -4987, -4096, -3135, -2120, -1069};
    int16_t v = kPeriod[sample % 48];
    return channel == 0 ? v : int16_t(v / 2);
}
