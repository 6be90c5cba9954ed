#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decklink/engine/audio_buffer.h"
#include "service/videostandard.h"

namespace {

// A block's two planes and a queue of host buffers whose sample frame s of channel c holds
// Sample(s, c), written as the shape's samples (32-bit ones with a low half of 0xABCD).
class AudioFill : public ::testing::Test {
protected:
    void SetUp() override {
        m_queue.Init(kCapacity, 30);
        FillFrameLayout(&m_layout, 25, 8);  // "1080P 25"
        m_block = ZRAPI_SEND_DATA();
        ASSERT_TRUE(InitAudioPlanes(&m_block, m_layout));
    }
    void TearDown() override { FreeAudioPlanes(&m_block); }

    static int16_t Sample(int64_t s, int c) { return int16_t(s * 3 + c * 100 + 1); }

    // Queues count sample frames from the next one on: true when the queue took them.
    bool Queue(const AUDIO_SHAPE& shape, int count, int64_t start_ms) {
        std::vector<uint8_t> data(size_t(count) * shape.channels * shape.sample_bytes);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < shape.channels; ++c) {
                uint8_t* at = &data[(size_t(i) * shape.channels + c) * shape.sample_bytes];
                int16_t v = Sample(m_written + i, c);
                if (shape.sample_bytes == 4) {
                    const uint16_t low = 0xABCD;
                    memcpy(at, &low, 2);
                    memcpy(at + 2, &v, 2);
                } else {
                    memcpy(at, &v, 2);
                }
            }
        AUDIO_BUFFER* buffer = m_queue.TakeFree();
        if (!buffer || !buffer->Assign(data.data(), uint32_t(data.size()))) {
            ADD_FAILURE() << "no free buffer";
            return false;
        }
        buffer->sample_count = count;
        buffer->samples_used = 0;
        buffer->start_ms = start_ms;
        if (!m_queue.Push(buffer)) {
            m_queue.GiveBack(buffer);
            return false;
        }
        m_written += count;
        return true;
    }

    // Plane p holds channel `channel` from sample frame `first` on for `count` sample frames,
    // or silence where channel is -1.
    void ExpectPlane(int p, int64_t first, int count, int channel) {
        const int16_t* plane = reinterpret_cast<const int16_t*>(m_block.audio[p]);
        for (int i = 0; i < count; ++i) {
            int16_t want = channel < 0 ? 0 : Sample(first + i, channel);
            ASSERT_EQ(plane[i], want) << "plane " << p << " sample " << i;
        }
    }

    static constexpr uint32_t kCapacity = 10000;
    CAudioQueue_t m_queue;
    FRAME_LAYOUT m_layout;
    ZRAPI_SEND_DATA m_block;
    int64_t m_written = 0;
};

TEST_F(AudioFill, TheFirstTwoChannelsGoToThePlanesAsTheirUpper16Bits) {
    struct SHAPE_CASE {
        const char* what;
        BMDAudioSampleType type;
        uint32_t channels;
        int plane1_channel;  // -1: silent
    };
    const SHAPE_CASE cases[] = {
        {"mono", bmdAudioSampleType16bitInteger, 1, -1},
        {"stereo", bmdAudioSampleType16bitInteger, 2, 1},
        {"8 channels", bmdAudioSampleType16bitInteger, 8, 1},
        {"8 channels of 32 bits", bmdAudioSampleType32bitInteger, 8, 1},
        {"16 channels of 32 bits", bmdAudioSampleType32bitInteger, 16, 1},
    };
    for (const SHAPE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        AUDIO_SHAPE shape;
        ASSERT_TRUE(MakeAudioShape(c.type, c.channels, &shape));
        m_queue.Reset();
        m_written = 0;
        memset(m_block.audio[1], 0x55, m_block.audio_buf_size[1]);
        ASSERT_TRUE(Queue(shape, 4000, 0));
        EXPECT_EQ(m_queue.FillScheduled(shape, 0, m_layout, &m_block), 0);
        EXPECT_EQ(m_block.audio_len[0], 3840u);
        EXPECT_EQ(m_block.audio_len[1], 3840u);
        ExpectPlane(0, 0, 1920, 0);
        ExpectPlane(1, 0, 1920, c.plane1_channel);
        EXPECT_EQ(m_queue.Buffered(), 4000u - 1920u);
    }
}

// At 29.97 the blocks carry 1602, 1601, 1602, 1601, 1602 sample frames, each from where the
// one before ended, with the stream time of its first sample frame.
TEST_F(AudioFill, At2997BlocksFollowTheCadenceAcrossBuffers) {
    FillFrameLayout(&m_layout, 26, 8);  // "1080P 29.97"
    AUDIO_SHAPE shape;
    ASSERT_TRUE(MakeAudioShape(bmdAudioSampleType16bitInteger, 2, &shape));
    ASSERT_TRUE(Queue(shape, 2000, 1000));
    ASSERT_TRUE(Queue(shape, 2000, 1042));
    ASSERT_TRUE(Queue(shape, 6000, 1083));
    const int cadence[5] = {1602, 1601, 1602, 1601, 1602};
    // The first unsent sample frame of the front buffer: 1602 of the first, 1203 of the second,
    // 805 and 2406 of the third.
    const int64_t times[5] = {1000, 1000 + 33, 1042 + 25, 1083 + 17, 1083 + 50};
    int64_t first = 0;
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(m_queue.FillScheduled(shape, uint64_t(n), m_layout, &m_block), times[n]);
        EXPECT_EQ(m_block.audio_len[0], uint32_t(cadence[n]) * 2);
        ExpectPlane(0, first, cadence[n], 0);
        ExpectPlane(1, first, cadence[n], 1);
        first += cadence[n];
    }
    // The two exhausted buffers are back in the free list.
    int free_items = 0;
    while (AUDIO_BUFFER* buffer = m_queue.TakeFree()) {
        ++free_items;
        (void)buffer;
    }
    EXPECT_EQ(free_items, 29);
}

TEST_F(AudioFill, TooLittleAudioTakesNothingForATimedBlockAndEndsInSilenceInQueueOrder) {
    AUDIO_SHAPE shape;
    ASSERT_TRUE(MakeAudioShape(bmdAudioSampleType16bitInteger, 2, &shape));
    ASSERT_TRUE(Queue(shape, 1000, 0));
    memset(m_block.audio[0], 0x55, m_block.audio_buf_size[0]);
    EXPECT_EQ(m_queue.FillScheduled(shape, 0, m_layout, &m_block), -1);
    EXPECT_EQ(m_queue.Buffered(), 1000u);
    EXPECT_EQ(m_block.audio[0][0], 0x55) << "the planes are left alone";
    EXPECT_EQ(m_queue.FillPlanes(shape, 0, m_layout, &m_block), 3840);
    ExpectPlane(0, 0, 1000, 0);
    const int16_t* plane = reinterpret_cast<const int16_t*>(m_block.audio[0]);
    for (int i = 1000; i < 1920; ++i) ASSERT_EQ(plane[i], 0) << i;
    EXPECT_EQ(m_queue.Buffered(), 0u);
}

// The queue holds sample frames, not buffers: small buffers fill it to its capacity, a buffer
// that would pass it waits until a block has gone out, and an empty queue takes any buffer.
TEST_F(AudioFill, TheQueueHoldsSampleFramesUpToItsCapacityWhateverTheBufferSize) {
    AUDIO_SHAPE shape;
    ASSERT_TRUE(MakeAudioShape(bmdAudioSampleType16bitInteger, 2, &shape));
    m_queue.Init(kCapacity, int(kCapacity / 256) + 2);
    int taken = 0;
    while (taken < 100 && Queue(shape, 256, 0)) ++taken;
    EXPECT_EQ(taken, int(kCapacity / 256));
    EXPECT_EQ(m_queue.Buffered(), kCapacity / 256 * 256);
    EXPECT_TRUE(Queue(shape, int(kCapacity % 256), 0)) << "the last sample frames up to the capacity";
    EXPECT_FALSE(Queue(shape, 1, 0));
    EXPECT_EQ(m_queue.Buffered(), kCapacity);
    ASSERT_EQ(m_queue.FillScheduled(shape, 0, m_layout, &m_block), 0);
    EXPECT_TRUE(Queue(shape, 1920, 0)) << "room again once a block went out";
    EXPECT_FALSE(Queue(shape, 1, 0));
    m_queue.Reset();
    EXPECT_EQ(m_queue.Buffered(), 0u);
    EXPECT_TRUE(Queue(shape, int(kCapacity) * 2, 0)) << "an empty queue takes a buffer larger than its capacity";
    EXPECT_FALSE(Queue(shape, 1, 0));
}

TEST(AudioShape, RefusesOtherSampleTypesAndChannelCountsAndSizesOver31Bits) {
    AUDIO_SHAPE shape;
    EXPECT_FALSE(MakeAudioShape(BMDAudioSampleType(24), 2, &shape));
    EXPECT_FALSE(MakeAudioShape(bmdAudioSampleType16bitInteger, 0, &shape));
    EXPECT_FALSE(MakeAudioShape(bmdAudioSampleType16bitInteger, 65, &shape));
    ASSERT_TRUE(MakeAudioShape(bmdAudioSampleType32bitInteger, 64, &shape));
    EXPECT_EQ(shape.planes, 2);
    EXPECT_EQ(shape.skip_channels, 62);
    EXPECT_EQ(AudioBytes(shape, 1920), 1920 * 64 * 4);
    EXPECT_EQ(AudioBytes(shape, 0x01000000u), -1);
    EXPECT_EQ(SampleFramesMs(1602), 33);
    EXPECT_EQ(SampleFramesMs(1608), 34);
    EXPECT_EQ(SampleFramesMs(1920), 40);
}

}  // namespace
