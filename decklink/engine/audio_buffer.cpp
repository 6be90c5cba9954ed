/*
 * Keeps interleaved audio in pooled buffers and turns it into the two 16-bit planes of a block to
 * send. Filled buffers enter a queue through Push, and one of three fill methods takes samples
 * from its front: as they come, only if enough are there, or by their time. A buffer stays at the
 * front until its samples are used up, then goes back to the pool. The list and the count of
 * queued samples belong together and change only while the pool's data is locked, apart from the
 * set-up in Init.
 */
#include "decklink/engine/audio_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/mediahelpers.h"

AUDIO_BUFFER* AUDIO_BUFFER::NewItem() {
    AUDIO_BUFFER* buffer = new (std::nothrow) AUDIO_BUFFER;
    if (buffer) *buffer = AUDIO_BUFFER();
    return buffer;
}

void AUDIO_BUFFER::DeleteItem(AUDIO_BUFFER* buffer) {
    if (!buffer) return;
    buffer->Free();
    delete buffer;
}

// Makes room for at least this many bytes. Storage that is large enough is kept with its contents.
// Otherwise the old samples are freed first and not copied, so they are lost even if the
// allocation then fails.
bool AUDIO_BUFFER::Reserve(uint32_t bytes) {
    if (bytes == 0) return false;
    if (samples && capacity >= bytes) return true;
    Free();
    samples = static_cast<uint8_t*>(malloc(bytes));
    if (!samples) return false;
    capacity = bytes;
    size = 0;
    return true;
}

bool AUDIO_BUFFER::Assign(const void* data, uint32_t bytes) {
    if (!data || !Reserve(bytes)) return false;
    memcpy(samples, data, bytes);
    size = bytes;
    return true;
}

// Readies the buffer for reuse but keeps its storage, so that a pooled buffer need not allocate
// again.
void AUDIO_BUFFER::Reset() {
    size = 0;
    sample_count = 0;
    samples_used = 0;
}

void AUDIO_BUFFER::Free() {
    free(samples);
    samples = nullptr;
    capacity = 0;
    size = 0;
}

bool MakeAudioShape(BMDAudioSampleType type, uint32_t channels, AUDIO_SHAPE* shape) {
    if ((type != bmdAudioSampleType16bitInteger && type != bmdAudioSampleType32bitInteger) || channels < 1 ||
        channels > 64)
        return false;
    shape->channels = int32_t(channels);
    shape->sample_bytes = type == bmdAudioSampleType32bitInteger ? 4 : 2;
    // At most the first two channels are sent. Eight channels give 2 planes and 6 skipped, one
    // channel gives 1 plane and none skipped.
    shape->planes = channels < 2 ? int32_t(channels) : 2;
    shape->skip_channels = shape->channels - shape->planes;
    return true;
}

int64_t AudioBytes(const AUDIO_SHAPE& shape, uint32_t count) {
    int64_t bytes = int64_t(count) * shape.channels * shape.sample_bytes;
    // Sizes beyond 32 signed bits are reported as -1. With 64 channels of 4 bytes a frame takes
    // 256 bytes, so 8388607 frames still fit and 8388608 do not.
    return bytes > INT32_MAX ? -1 : bytes;
}

bool InitAudioPlanes(ZRAPI_SEND_DATA* block, const FRAME_LAYOUT& layout) {
    uint32_t n = uint32_t(layout.audio_samples) * 2;
    // Both planes share one zeroed allocation, and the second points into its middle. Only the
    // first pointer may ever be freed.
    uint8_t* planes = static_cast<uint8_t*>(calloc(2, n));
    if (!planes) return false;
    block->audio[0] = planes;
    block->audio[1] = planes + n;
    block->audio_buf_size[0] = block->audio_buf_size[1] = n;
    block->audio_len[0] = 0;
    return true;
}

void FreeAudioPlanes(ZRAPI_SEND_DATA* block) {
    free(block->audio[0]);
    block->audio[0] = block->audio[1] = nullptr;
    block->audio_buf_size[0] = block->audio_buf_size[1] = 0;
    block->audio_len[0] = block->audio_len[1] = 0;
}

int32_t SetBlockAudioLength(ZRAPI_SEND_DATA* block, uint64_t n, const FRAME_LAYOUT& layout) {
    int32_t samples = GetAudioSamplesPerFrame(n, layout.rate_num, layout.rate_den);
    // The count can change with n: at 48 kHz and 30000/1001 frames a second, a frame lasts 1601.6
    // samples. The limit keeps it within the planes that InitAudioPlanes allocated from the same
    // layout.
    if (samples > layout.audio_samples) samples = layout.audio_samples;
    block->audio_len[0] = block->audio_len[1] = uint32_t(samples) * 2;
    return samples;
}

void SilenceAudioPlanes(ZRAPI_SEND_DATA* block) {
    for (int p = 0; p < 2; ++p)
        if (block->audio[p]) memset(block->audio[p], 0, block->audio_len[p]);
}

// Clears the whole allocation, where SilenceAudioPlanes clears only the length set for the current
// block.
void ClearAudioPlanes(ZRAPI_SEND_DATA* block) {
    for (int p = 0; p < 2; ++p)
        if (block->audio[p]) memset(block->audio[p], 0, block->audio_buf_size[p]);
}

int32_t DeinterleaveAudio(AUDIO_BUFFER* buffer, const AUDIO_SHAPE& shape, uint8_t* const planes[2],
                          uint32_t byte_offset, int32_t max_frames) {
    int32_t n = buffer->Available() < max_frames ? buffer->Available() : max_frames;
    if (n <= 0) return 0;
    const uint8_t* src = buffer->samples + size_t(buffer->samples_used) * shape.channels * shape.sample_bytes;
    const size_t stride = size_t(shape.channels) * shape.sample_bytes;
    // The stride passes over channels that are not sent. With 8 channels of 4 bytes it is 32, and
    // the second plane reads from byte 4 + 2 = 6 of each frame.
    for (int32_t p = 0; p < shape.planes; ++p) {
        uint8_t* dst = planes[p] + byte_offset;
        // The upper half of a 32-bit sample lies in its last two bytes.
        const uint8_t* from = src + size_t(p) * shape.sample_bytes + (shape.sample_bytes - 2);
        for (int32_t i = 0; i < n; ++i, from += stride, dst += 2) memcpy(dst, from, 2);
    }
    // Only the buffer's own position moves here. The queue's total is the caller's to correct,
    // through Consumed.
    buffer->samples_used += n;
    return n;
}

// Rounds to the nearest ms at 48 kHz: 24 frames give 1, and 1601 give 33.
int64_t SampleFramesMs(int64_t count) { return (count * 1000 + 24000) / 48000; }

namespace {

const int64_t kSamplesPerMs = 48;

// Planes from the card's plane count up to the second are silent.
void SilenceUnusedPlanes(ZRAPI_SEND_DATA* block, const AUDIO_SHAPE& shape) {
    for (int32_t p = shape.planes; p < 2; ++p) memset(block->audio[p], 0, block->audio_len[0]);
}

// Sample frames [from, to) of the used planes silent.
void SilenceSpan(ZRAPI_SEND_DATA* block, const AUDIO_SHAPE& shape, int32_t from, int32_t to) {
    for (int32_t p = 0; p < shape.planes; ++p) memset(block->audio[p] + size_t(from) * 2, 0, size_t(to - from) * 2);
}

// The stream time in ms of the buffer's first sample frame not yet sent.
int64_t NextSampleMs(const AUDIO_BUFFER* buffer) { return buffer->start_ms + SampleFramesMs(buffer->samples_used); }

}  // namespace

bool CAudioQueue_t::Init(uint32_t capacity, int items) {
    m_nCapacity = capacity;
    m_nQueued = 0;
    return m_pool.Init(items) == items;
}

// Returns the queue's length with the new buffer, or 0 if it does not fit. After a 0 the buffer
// still belongs to the caller.
int CAudioQueue_t::Push(AUDIO_BUFFER* buffer) {
    LIST* list = m_pool.LockData();
    bool fits = Fits(uint32_t(buffer->Available()));
    if (fits) {
        list->push_back(buffer);
        m_nQueued += buffer->Available();
    }
    int count = fits ? int(list->size()) : 0;
    m_pool.UnlockData();
    return count;
}

void CAudioQueue_t::Reset() {
    // In one hold of the queue, so that no count sees buffers that are on their way out.
    LIST* list = m_pool.LockData();
    for (AUDIO_BUFFER* buffer : *list) {
        buffer->Reset();
        m_pool.PutFree(buffer);
    }
    list->clear();
    m_nQueued = 0;
    m_pool.UnlockData();
}

int64_t CAudioQueue_t::OldestStartMs() {
    LIST* list = m_pool.LockData();
    int64_t t = list->empty() ? -1 : list->front()->start_ms;
    m_pool.UnlockData();
    return t;
}

// Expects the data to be locked by the caller. One block may span buffers: with two of 1000 and
// 1600 wanted, the first is used up and 400 stay in the second.
int32_t CAudioQueue_t::Drain(LIST* list, const AUDIO_SHAPE& shape, ZRAPI_SEND_DATA* block, int32_t samples) {
    int32_t done = 0;
    while (done < samples && !list->empty()) {
        const int32_t moved = DeinterleaveAudio(list->front(), shape, block->audio, uint32_t(done) * 2, samples - done);
        done += moved;
        // Also called when nothing was moved, which removes an empty front buffer and keeps the
        // loop from standing still.
        Consumed(list, moved);
    }
    return done;
}

// The samples must already be counted in the buffer's samples_used, since what remains there
// decides whether it leaves the queue.
void CAudioQueue_t::Consumed(LIST* list, int32_t count) {
    AUDIO_BUFFER* front = list->front();
    m_nQueued -= count;
    if (front->Available() > 0) return;
    list->pop_front();
    front->Reset();
    m_pool.PutFree(front);
}

// Takes what is queued and fills the rest of the block with silence. Returns the length of one
// plane in bytes.
int32_t CAudioQueue_t::FillPlanes(const AUDIO_SHAPE& shape, uint64_t n, const FRAME_LAYOUT& layout,
                                  ZRAPI_SEND_DATA* block) {
    int32_t samples = SetBlockAudioLength(block, n, layout);
    int32_t done = Drain(m_pool.LockData(), shape, block, samples);
    m_pool.UnlockData();
    SilenceSpan(block, shape, done, samples);
    SilenceUnusedPlanes(block, shape);
    return samples * 2;
}

int64_t CAudioQueue_t::FillScheduled(const AUDIO_SHAPE& shape, uint64_t n, const FRAME_LAYOUT& layout,
                                     ZRAPI_SEND_DATA* block) {
    int32_t samples = SetBlockAudioLength(block, n, layout);
    LIST* list = m_pool.LockData();
    int64_t t = -1;
    // All or nothing: with too few samples the queue and the planes stay as they are and the
    // result is -1.
    if (m_nQueued >= samples && !list->empty()) {
        AUDIO_BUFFER* front = list->front();
        // Read before draining, which moves the position and may hand this buffer back to the
        // pool.
        t = front->start_ms + SampleFramesMs(front->samples_used);
        Drain(list, shape, block, samples);
    }
    m_pool.UnlockData();
    if (t >= 0) SilenceUnusedPlanes(block, shape);
    return t;
}

int32_t CAudioQueue_t::FillAt(const AUDIO_SHAPE& shape, uint64_t n, const FRAME_LAYOUT& layout,
                              ZRAPI_SEND_DATA* block, int64_t due_ms) {
    const int32_t samples = SetBlockAudioLength(block, n, layout);
    // Times are whole ms: a buffer within a ms of where the block stands follows on.
    const int64_t block_ms = SampleFramesMs(samples) + 2;
    LIST* list = m_pool.LockData();
    int32_t done = 0, heard = 0;
    while (done < samples && !list->empty()) {
        AUDIO_BUFFER* front = list->front();
        // How far the next sample lies ahead of the block's write position. With due_ms 1000, 480
        // samples done and a sample at 1015, that is 5 ms, so 240 samples of silence come first.
        const int64_t ahead_ms = NextSampleMs(front) - due_ms - SampleFramesMs(done);
        if (ahead_ms > block_ms) break;
        // Late samples are dropped, 48 for each ms, and the loop looks again at whatever is then
        // in front.
        if (ahead_ms < -1) {
            const int32_t available = front->Available();
            // The lateness is compared in ms before it is multiplied, so a very late buffer is
            // dropped whole and the narrowing to 32 bits cannot overflow.
            const int32_t late = -ahead_ms > available / kSamplesPerMs ? available : int32_t(-ahead_ms * kSamplesPerMs);
            front->samples_used += late;
            Consumed(list, late);
            continue;
        }
        if (ahead_ms > 1) {
            const int64_t at = done + ahead_ms * kSamplesPerMs;
            // The sound begins after this block, so the buffer stays queued for a later one.
            if (at >= samples) break;
            SilenceSpan(block, shape, done, int32_t(at));
            done = int32_t(at);
        }
        const int32_t moved = DeinterleaveAudio(front, shape, block->audio, uint32_t(done) * 2, samples - done);
        done += moved;
        heard += moved;
        Consumed(list, moved);
    }
    m_pool.UnlockData();
    SilenceSpan(block, shape, done, samples);
    SilenceUnusedPlanes(block, shape);
    // Counts only samples taken from buffers, so 0 means that the block is all silence.
    return heard;
}

// Moves buffers without a time of their own so that the front's next sample falls on due_ms. All
// of them shift alike, which keeps their spacing. A front at 500 with 480 samples used stands at
// 510, so for 2000 the shift is 1490.
int64_t CAudioQueue_t::AlignUntimed(int64_t due_ms, bool* newest_moved) {
    LIST* list = m_pool.LockData();
    const int64_t shift = list->empty() || list->front()->timed ? 0 : due_ms - NextSampleMs(list->front());
    // Within 1 ms nothing moves, the same tolerance as in FillAt. A move implies a queue that is
    // not empty, which makes reading its last buffer below valid.
    const bool moves = shift < -1 || shift > 1;
    for (AUDIO_BUFFER* buffer : *list) {
        if (!moves || buffer->timed) continue;
        buffer->start_ms += shift;
        buffer->end_ms += shift;
    }
    *newest_moved = moves && !list->back()->timed;
    m_pool.UnlockData();
    return moves ? shift : 0;
}
