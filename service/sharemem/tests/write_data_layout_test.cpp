/*
 * Checks the arithmetic that divides a send port's shared block into header, video area and two
 * audio buffers, and how values that a client wrote are read back. The first test compares
 * GetWriteDataLayout with fixed numbers; the others plant oversized lengths in a plain byte vector
 * and expect them cut to the space there is.
 */
#include "service/sharemem/write_data_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "service/sharemem/client_data.h"
#include "service/videostandard.h"

namespace {

TEST(WriteDataLayout, FourBlocksWithAudioBuffersForTheLongestFrame) {
    struct CASE {
        uint32_t card_type;
        uint32_t flags;
        uint32_t block_size;
        uint32_t video_area;
    };
    // For card type 1023 without flags: 24 header bytes + 4,571,136 of video + 2 x 4,008 of audio
    // = 4,579,176, rounded up to 4,472 x 1,024 = 4,579,328. Only the 10-bit flag changes the
    // depth, so the attribute flag beside it adds nothing.
    const CASE cases[] = {
        {1024, ZRAPI_PORT_FLAG_SEND_10BIT, 23932928, 23924736},
        {1024, 0, 17850368, 17842176},
        {1023, ZRAPI_PORT_FLAG_SEND_10BIT | ZRAPI_PORT_FLAG_ATTRIBUTE, 6103040, 6094848},
        {1023, 0, 4579328, 4571136},
        {0x80000000u, 0, 4579328, 4571136},  // the card type compares signed
    };
    // "1080P 23.98" carries the most audio of a frame: 2,004 samples; "1080P 25" 1,921.
    FRAME_LAYOUT slowest;
    FillFrameLayout(&slowest, 23, 8);
    const uint32_t audio = 2 * uint32_t(slowest.audio_samples);
    EXPECT_EQ(audio, 4008u);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.card_type);
        WRITE_DATA_LAYOUT layout = GetWriteDataLayout(c.card_type, c.flags);
        EXPECT_EQ(layout.video_area_size, c.video_area);
        EXPECT_EQ(layout.audio_buf_size, audio);
        EXPECT_EQ(layout.block_size, c.block_size);
        EXPECT_EQ(layout.block_size % 1024, 0u);
        EXPECT_LE(WriteDataAudioOffset(layout, 1) + layout.audio_buf_size, layout.block_size);
    }
}

TEST(WriteDataLayout, ClientLengthsAreReadOnceAndClippedToTheBlock) {
    WRITE_DATA_LAYOUT layout = GetWriteDataLayout(1023, 0);
    std::vector<uint8_t> block(layout.block_size);
    WRITE_DATA_HEADER client = {1, 2, 3, 4, {0xFFFFFFFFu, 100}};
    memcpy(block.data(), &client, sizeof(client));
    // Only the three sizes are overwritten; frame_size and the audio lengths keep what the client
    // put there, which is why 3 and 100 survive below.
    InitWriteDataHeader(block.data(), layout);
    WRITE_DATA_HEADER header;
    memcpy(&header, block.data(), sizeof(header));
    EXPECT_EQ(header.block_size, layout.block_size);
    EXPECT_EQ(header.video_area_size, layout.video_area_size);
    EXPECT_EQ(header.audio_buf_size, layout.audio_buf_size);
    EXPECT_EQ(header.frame_size, 3u);
    EXPECT_EQ(header.audio_len[1], 100u);

    // A client that rewrites the sizes changes nothing of what the card is handed.
    header.audio_buf_size = 0xFFFFFFFFu;
    header.video_area_size = 0xFFFFFFFFu;
    memcpy(block.data(), &header, sizeof(header));
    // The offsets and limits come from layout, not from the header: an audio length of 0xFFFFFFFF
    // becomes 4,008, while 100 fits and is kept.
    WRITE_DATA_FRAME frame = ReadWriteDataFrame(block.data(), layout, 0xFFFFFFFFu);
    EXPECT_EQ(frame.video, block.data() + 24);
    EXPECT_EQ(frame.video_len, layout.video_area_size);
    EXPECT_EQ(frame.audio[0], block.data() + 24 + layout.video_area_size);
    EXPECT_EQ(frame.audio[1], frame.audio[0] + layout.audio_buf_size);
    EXPECT_EQ(frame.audio_len[0], layout.audio_buf_size);
    EXPECT_EQ(frame.audio_len[1], 100u);
    EXPECT_EQ(ReadWriteDataFrame(block.data(), layout, 4147200).video_len, 4147200u);
}

TEST(WriteDataLayout, ControlDataSizeIsClippedToTheControlArea) {
    std::vector<uint8_t> bytes(PORT_SHARE_INFO_MAPPING_SIZE);
    PORT_SHARE_INFO* block = reinterpret_cast<PORT_SHARE_INFO*>(bytes.data());
    // Pairs of the size written and the size expected back, on both sides of the 2,048 limit.
    const uint32_t sizes[][2] = {{0, 0}, {4, 4}, {2048, 2048}, {2049, 2048}, {0xFFFFFFFFu, 2048}};
    for (const auto& s : sizes) {
        uint32_t fields[2] = {7, s[0]};
        // The request sits unaligned at byte 99: the id there, the size at 103 and the data from
        // 107, hence the memcpy.
        memcpy(bytes.data() + 99, fields, sizeof(fields));
        PORT_CONTROL_REQUEST request = ReadPortControl(block);
        EXPECT_EQ(request.control_id, 7u);
        EXPECT_EQ(request.data_size, s[1]);
        EXPECT_EQ(request.data, bytes.data() + 107);
    }
}

}  // namespace
