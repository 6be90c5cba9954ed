// The audio queue of the output engine: buffers of the host's interleaved samples, and the
// fill of a block's two 16-bit planes from them. The card takes two planes of one channel
// each; the host's first two channels go there and the rest are skipped.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"
#include "cardapi/zrapi_records.h"
#include "common/fifolist.h"
#include "service/videostandard.h"

// One buffer of host audio, copied whole, with the stream times of its first sample and of
// the sample after its last.
struct AUDIO_BUFFER {
    int32_t sample_count;
    int32_t samples_used;  // already moved into blocks
    int64_t start_ms;
    int64_t end_ms;
    bool timed;  // the host gave its stream time; else it follows the audio before it
    uint8_t* samples;
    uint32_t capacity;  // bytes
    uint32_t size;      // bytes of samples held

    static AUDIO_BUFFER* NewItem();
    static void DeleteItem(AUDIO_BUFFER* buffer);
    // False for 0 bytes or when no memory could be had (the buffer then holds none).
    bool Reserve(uint32_t bytes);
    bool Assign(const void* data, uint32_t bytes);
    // Empty, keeping the allocation.
    void Reset();
    void Free();
    int32_t Available() const { return sample_count - samples_used; }
};

// How the host's sample frames map onto the card's planes.
struct AUDIO_SHAPE {
    int32_t channels;
    int32_t sample_bytes;  // 2, or 4 for 32-bit samples (their upper 16 bits are sent)
    int32_t planes;        // min(channels, 2)
    int32_t skip_channels;
};

// False for a sample type other than 16 and 32 bits or a channel count outside 1 to 64.
bool MakeAudioShape(BMDAudioSampleType type, uint32_t channels, AUDIO_SHAPE* shape);
// Bytes that count sample frames take, or -1 when they do not fit 31 bits.
int64_t AudioBytes(const AUDIO_SHAPE& shape, uint32_t count);

// Two zero-filled planes of the layout's audio_samples each, in one allocation; false when
// no memory could be had. audio_len[0] starts at 0.
bool InitAudioPlanes(ZRAPI_SEND_DATA* block, const FRAME_LAYOUT& layout);
void FreeAudioPlanes(ZRAPI_SEND_DATA* block);
// Both audio_len of block number n by the 48 kHz cadence of the layout's rate; its sample
// frames.
int32_t SetBlockAudioLength(ZRAPI_SEND_DATA* block, uint64_t n, const FRAME_LAYOUT& layout);
// Both planes silent for their audio_len.
void SilenceAudioPlanes(ZRAPI_SEND_DATA* block);
// Both planes silent whole.
void ClearAudioPlanes(ZRAPI_SEND_DATA* block);

// Moves up to max_frames sample frames of buffer into the planes from byte_offset on; the
// sample frames moved.
int32_t DeinterleaveAudio(AUDIO_BUFFER* buffer, const AUDIO_SHAPE& shape, uint8_t* const planes[2],
                          uint32_t byte_offset, int32_t max_frames);

// ms of a count of 48 kHz sample frames: count / 48000 x 1000 + 0.5, truncated.
int64_t SampleFramesMs(int64_t count);

// The queue of written audio, oldest first, held to a number of sample frames rather than of
// buffers, so that a host's small buffers neither cap it nor keep it short of a block. Its
// buffers are recycled items, the one given back last first: only about as many as are in use
// ever hold sample memory.
class CAudioQueue_t {
public:
    // Room for capacity sample frames in up to items buffers; false when an item could not be
    // made.
    bool Init(uint32_t capacity, int items);
    // Destroys every item; only while no other thread uses the queue.
    void Clear() { m_pool.Clear(); }

    // A free buffer to fill, or NULL when every item is queued.
    AUDIO_BUFFER* TakeFree() { return m_pool.GetNewestFree(); }
    // A taken buffer that is not queued, back to the free list.
    void GiveBack(AUDIO_BUFFER* buffer) { m_pool.PutFree(buffer); }
    // True when count more sample frames keep the queue within its capacity; an empty queue
    // takes any buffer.
    bool Fits(uint32_t count) const {
        uint32_t queued = uint32_t(m_nQueued);
        return queued == 0 || uint64_t(queued) + count <= m_nCapacity;
    }
    // Appends a filled buffer with all its sample frames unsent: the buffers queued then, or 0
    // when it does not fit and is still the caller's.
    int Push(AUDIO_BUFFER* buffer);
    // Every queued buffer back to the free list.
    void Reset();
    // The sample frames queued and not yet sent.
    uint32_t Buffered() const { return uint32_t(m_nQueued); }
    // The stream time of the oldest queued buffer's first sample frame, or -1 with none queued.
    int64_t OldestStartMs();

    // Block n's audio in queue order, whatever its times; silence where the queue runs out. The
    // bytes written into each plane.
    int32_t FillPlanes(const AUDIO_SHAPE& shape, uint64_t n, const FRAME_LAYOUT& layout, ZRAPI_SEND_DATA* block);
    // Block n's audio when the queue holds a whole block of it: the stream time in ms of its
    // first sample frame; -1 with nothing consumed (the planes untouched) when it holds less.
    int64_t FillScheduled(const AUDIO_SHAPE& shape, uint64_t n, const FRAME_LAYOUT& layout, ZRAPI_SEND_DATA* block);
    // Block n's audio for a block that begins at stream time due_ms, placed by the audio's
    // times: what lies before the block is dropped as late, audio for later waits for its time,
    // and silence stands where nothing is queued. The host's sample frames it carries.
    int32_t FillAt(const AUDIO_SHAPE& shape, uint64_t n, const FRAME_LAYOUT& layout, ZRAPI_SEND_DATA* block,
                   int64_t due_ms);
    // When the oldest queued buffer has no time of its own, every such buffer moved so that it
    // begins at due_ms: the ms they moved by (0 when they stand there already, within the ms
    // their times are rounded to), and whether the newest queued buffer moved with them.
    int64_t AlignUntimed(int64_t due_ms, bool* newest_moved);

private:
    typedef CFifoList<AUDIO_BUFFER>::List LIST;
    // Up to samples sample frames from the front of the queue into the planes; exhausted
    // buffers go back to the free list. Called with the data list held.
    int32_t Drain(LIST* list, const AUDIO_SHAPE& shape, ZRAPI_SEND_DATA* block, int32_t samples);
    // count more sample frames of the oldest buffer gone from the queue; the buffer back to the
    // free list once none is left. Called with the data list held.
    void Consumed(LIST* list, int32_t count);

    CFifoList<AUDIO_BUFFER> m_pool;  // data list: the queue
    uint32_t m_nCapacity = 0;
    volatile LONG m_nQueued = 0;  // changed with the data list held
};
