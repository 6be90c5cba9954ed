/*
 * Checks the sending path, in which a client begins a send, writes each frame into a shared memory
 * block named after card and port, and asks the service with SET_DATA to pass it on. The simulated
 * card records checksums of what it was given, and these are compared with sums taken from the
 * block. The other tests cover who owns a sending port and when a begin is refused because its
 * block cannot be made or cannot hold the frame.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/frame_checksum.h"
#include "service/sharemem/share_mem.h"
#include "service/sharemem/write_data_layout.h"
#include "service/tests/service_fixture.h"
#include "service/wire/object_names.h"
#include "tests/support/wait_until.h"

namespace svctest {
namespace {

const uint32_t kStandard1080p25 = 25;

class ServiceSendTest : public ServiceTest {
protected:
    // Both cards are opened first because a port request on a card that no process has opened is
    // answered with ZR_ERR_PORT_CLOSED.
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK);
        ASSERT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardB, -1), ZR_OK);
    }
    int BeginSend(const GUID& card, int port, uint32_t standard, uint32_t bits) {
        return m_client.RequestWithParam(NET_COMMAND_BEGIN_SEND, card, port, standard, bits, 1);
    }
    bool Sending() {
        std::string status;
        CardControl(kCardA, "status", &status);
        return status.find("sending=1") != std::string::npos;
    }
};

// Every "frame" line of the send record: its checksums in order.
std::vector<std::string> RecordedSums(const std::string& record) {
    // The offsets 10 and 11 skip the labels "video_sum=" and "audio0_sum=", and 16 is the width of
    // a checksum in hex digits. The result has the same form as Sums, so the two compare as text.
    std::vector<std::string> sums;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 6, "frame ") != 0) continue;
        size_t v = line.find("video_sum="), a0 = line.find("audio0_sum="), a1 = line.find("audio1_sum=");
        if (v == std::string::npos || a0 == std::string::npos || a1 == std::string::npos) continue;
        sums.push_back(line.substr(v + 10, 16) + " " + line.substr(a0 + 11, 16) + " " + line.substr(a1 + 11, 16));
    }
    return sums;
}

std::string Sums(const uint8_t* video, size_t video_len, const uint8_t* a0, const uint8_t* a1, size_t audio_len) {
    char text[64];
    // Three sums of 16 digits, two spaces and the terminator take 51 of the 64 characters. The
    // zero padding keeps the width that RecordedSums cuts out.
    snprintf(text, sizeof text, "%016" PRIx64 " %016" PRIx64 " %016" PRIx64, FrameChecksum(video, video_len),
             FrameChecksum(a0, audio_len), FrameChecksum(a1, audio_len));
    return text;
}

TEST_F(ServiceSendTest, FramesWrittenIntoTheBlockReachTheCardUnchanged) {
    ASSERT_EQ(BeginSend(kCardA, PORT_SEND, kStandard1080p25, 8), ZR_OK);
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_WRITE_DATA, kCardA, PORT_SEND, 0);
    CShareMem block;
    ASSERT_TRUE(block.Open(name, 0, false));
    auto* header = static_cast<WRITE_DATA_HEADER*>(block.m_pView);
    WRITE_DATA_LAYOUT layout = GetWriteDataLayout(6, 0);
    EXPECT_EQ(header->block_size, layout.block_size);
    EXPECT_EQ(header->video_area_size, 4571136u);
    EXPECT_EQ(header->frame_size, 4147200u);
    ASSERT_GE(header->audio_buf_size, 1920u * 2) << "a 25 Hz frame of audio fits";

    uint8_t* base = static_cast<uint8_t*>(block.m_pView);
    uint8_t* video = base + WriteDataVideoOffset();
    uint8_t* audio0 = base + WriteDataAudioOffset(layout, 0);
    uint8_t* audio1 = base + WriteDataAudioOffset(layout, 1);
    const size_t audio_len = 1920 * 2;
    std::vector<std::string> sent;
    for (int frame = 0; frame < 12; ++frame) {
        // One byte in every 4096 is enough to change the checksum: frame 0 writes 0, 1, 2 and so
        // on, frame 1 writes 1, 2, 3. The audio fills run from 0x10 to 0x1B and from 0x60 to 0x6B,
        // so swapped channels would show as well.
        for (size_t i = 0; i < header->frame_size; i += 4096) video[i] = uint8_t(frame + i / 4096);
        std::memset(audio0, 0x10 + frame, audio_len);
        std::memset(audio1, 0x60 + frame, audio_len);
        header->audio_len[0] = header->audio_len[1] = uint32_t(audio_len);
        int r;
        // A result of 26 is retried with the block untouched. After a 0 the next round overwrites
        // the same block, so the recorded sums can match only if the service took the frame out
        // before it replied.
        qctest::WaitUntil([&] { return (r = m_client.Request(NET_COMMAND_SET_DATA, kCardA, PORT_SEND)) != 26; },  // queue full
                          10000, 10);
        ASSERT_EQ(r, 0) << "frame " << frame;
        sent.push_back(Sums(video, header->frame_size, audio0, audio1, audio_len));
    }
    EXPECT_EQ(m_client.Request(NET_COMMAND_STOP_SEND, kCardA, PORT_SEND), ZR_OK);
    // Comparing whole lists also catches a frame that was lost, repeated or reordered, including
    // those still queued when the stop arrived.
    EXPECT_EQ(RecordedSums(m_service->ReadSendRecord()), sent);
}

TEST_F(ServiceSendTest, ASendPortHasOneOwnerUntilItStopsOrEnds) {
    ASSERT_EQ(BeginSend(kCardA, PORT_SEND, kStandard1080p25, 8), ZR_OK);
    // The second process may open the card, but its begin, its frame and its stop are all refused,
    // and the first owner's send goes on.
    EXPECT_EQ(RunClient(kCardA, L"open send 2 25 8 setdata 2 stopsend 2"), "open 0\nsend 8\nsetdata 5\nstopsend 5\n");
    EXPECT_EQ(BeginSend(kCardA, PORT_SEND, kStandard1080p25, 8), ZR_ERR_PORT_SENDING) << "also for the owner itself";
    EXPECT_EQ(m_client.Request(NET_COMMAND_STOP_SEND, kCardA, PORT_SEND), ZR_OK);
    EXPECT_EQ(m_client.Request(NET_COMMAND_STOP_SEND, kCardA, PORT_SEND), ZR_OK) << "an idle port";

    qctest::CChildProcess_t owner;
    // The long sleep keeps the owner alive and sending until it is killed, so it ends without a
    // stop request.
    ASSERT_TRUE(StartClient(owner, kCardA, L"open send 2 25 8 sleep 60000"));
    qctest::WaitUntil([&] { return Sending(); }, 10000, 20);
    ASSERT_TRUE(Sending());
    EXPECT_EQ(BeginSend(kCardA, PORT_SEND, kStandard1080p25, 8), ZR_ERR_PORT_SENDING);
    owner.Kill();
    EXPECT_EQ(BeginSend(kCardA, PORT_SEND, kStandard1080p25, 8), ZR_OK) << "the ended owner's send is stopped";
}

// A send that could never be given a frame does not start: a mapping of the block's name that
// is too small for it (an older kit's, say) keeps the service from making the block.
TEST_F(ServiceSendTest, ASendWhoseBlockCannotBeMadeIsRefused) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_WRITE_DATA, kCardA, PORT_SEND, 0);
    {
        // The mapping lives as long as this inner scope. Once it is closed the name is free again,
        // and the later begin can create a block of full size.
        CShareMem squatter;
        ASSERT_TRUE(squatter.Open(name, 4096, false));
        EXPECT_EQ(BeginSend(kCardA, PORT_SEND, kStandard1080p25, 8), ZR_ERR_MEMORY);
        EXPECT_FALSE(Sending());
    }
    EXPECT_EQ(BeginSend(kCardA, PORT_SEND, kStandard1080p25, 8), ZR_OK) << "the next begin send makes the block";
    CShareMem block;
    ASSERT_TRUE(block.Open(name, 0, false));
    EXPECT_EQ(static_cast<WRITE_DATA_HEADER*>(block.m_pView)->frame_size, 4147200u);
}

TEST_F(ServiceSendTest, AFrameThatCannotFitTheBlockIsRefused) {
    EXPECT_EQ(m_client.Request(NET_COMMAND_SET_DATA, kCardB, 1), ZR_ERR_MEMORY) << "no block before a begin send asked for it";
    struct {
        const GUID* card;
        int port;
        uint32_t standard, bits;
        int result;
    } cases[] = {
        {&kCardA, PORT_SEND, 41, 8, ZR_ERR_VIDEO_LENGTH},   // 2160 lines on a card whose block holds 1080
        {&kCardA, PORT_SEND, 25, 10, ZR_ERR_VIDEO_LENGTH},  // 10-bit on a port whose block is 8-bit
        {&kCardB, 1, 46, 10, ZR_OK},           // 2160P 60 10-bit on the 10-bit port of the large card
    };
    for (const auto& c : cases) {
        // In the second row a 10-bit 1080 line frame needs 5120 * 1080 = 5,529,600 bytes, more
        // than the 4,571,136 of that port's video area.
        EXPECT_EQ(BeginSend(*c.card, c.port, c.standard, c.bits), c.result) << c.standard << "/" << c.bits;
        // Stopping an idle port succeeds too, so this is harmless after a refusal and ends the
        // send that was accepted.
        m_client.Request(NET_COMMAND_STOP_SEND, *c.card, c.port);
    }
}

}  // namespace
}  // namespace svctest
