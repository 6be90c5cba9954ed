// Playout through the server to the simulated card: the test host schedules frames and audio
// as hosts do, or displays synchronously, and what the card received (its send record) is
// compared with what the host sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/frame_checksum.h"
#include "common/mediahelpers.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/tests/decklink_fixture.h"
#include "decklink/tests/host/playout_signal.h"
#include "tests/support/sim_cards.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"

namespace dlktest {
namespace {

using ::testing::HasSubstr;

// One card with four send ports, so that four hosts play out at once.
const std::string kFourPorts = qctest::CSimCards_t()
    .Card(6, "{D1C40001-3A7B-4C2D-9E10-5F2A6B7C0C03}").Pci(0x0006, 1, "4&d3&0&0008")
    .Port().Send(3)
    .Port().Send(3)
    .Port().Send(3)
    .Port().Send(3)
    .Text();

struct BLOCK {
    uint64_t video_sum;
    uint32_t audio0;
    uint64_t audio0_sum;
    uint64_t audio1_sum;
};

// The blocks of every send in the record, by port (a port's later sends follow its earlier).
std::map<int, std::vector<std::vector<BLOCK>>> ReadSends(const std::string& record) {
    std::map<int, std::vector<std::vector<BLOCK>>> ports;
    std::map<int, int> port_of_send;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        int send = 0, port = 0, index = 0;
        unsigned long long t = 0, video_sum = 0, a0_sum = 0, a1_sum = 0;
        unsigned video = 0, a0 = 0, a1 = 0;
        if (sscanf(line.c_str(), "begin send=%d serial=%*s port=%d", &send, &port) == 2) {
            port_of_send[send] = port;
            ports[port].emplace_back();
        } else if (sscanf(line.c_str(),
                          "frame send=%d index=%d time_us=%llu video=%u video_sum=%llx audio0=%u audio0_sum=%llx "
                          "audio1=%u audio1_sum=%llx",
                          &send, &index, &t, &video, &video_sum, &a0, &a0_sum, &a1, &a1_sum) == 9) {
            // A frame of a send whose begin line is not in the record belongs to no port.
            const auto known = port_of_send.find(send);
            if (known != port_of_send.end()) ports[known->second].back().push_back({video_sum, a0, a0_sum, a1_sum});
        }
    }
    return ports;
}

// The "expect I SUM" lines of a host: the checksum of every frame it scheduled, in order.
std::vector<uint64_t> ExpectedSums(const std::string& output) {
    std::vector<uint64_t> sums;
    std::istringstream lines(output);
    std::string line;
    unsigned long long sum = 0;
    size_t index = 0;
    while (std::getline(lines, line))
        if (sscanf(line.c_str(), "expect %zu %llx", &index, &sum) == 2) sums.push_back(sum);
    return sums;
}

struct PLAYOUT_RUN {
    int device;
    const wchar_t* mode;  // Hp25, Hp29, Hp59 or Hp60
    int channels;
    int bits;
    int frames;
    const wchar_t* options;
};

// The frame rate of a run's display mode.
void RateOf(const PLAYOUT_RUN& run, int* num, int* den) {
    struct RATE {
        const wchar_t* mode;
        int num, den;
    };
    static const RATE kRates[] = {{L"Hp25", 25, 1}, {L"Hp29", 30000, 1001}, {L"Hp59", 60000, 1001}, {L"Hp60", 60, 1}};
    for (const RATE& rate : kRates)
        if (!wcscmp(rate.mode, run.mode)) {
            *num = rate.num;
            *den = rate.den;
            return;
        }
    ADD_FAILURE() << "no rate for the mode";
}

class PlayoutRoadTest : public DeckLinkServiceTest {
protected:
    const char* Description() const override { return kFourPorts.c_str(); }
};

// The frame numbers that the blocks around block b carried (-1: none of the host's).
std::string FramesAround(const std::vector<BLOCK>& blocks, size_t b, const std::vector<uint64_t>& sums) {
    std::string text;
    for (size_t k = b > 5 ? b - 5 : 0; k < b + 5 && k < blocks.size(); ++k) {
        int at = -1;
        for (size_t f = 0; f < sums.size(); ++f)
            if (sums[f] == blocks[k].video_sum) at = int(f);
        text += std::to_string(at) + " ";
    }
    return text;
}

// Every frame on the card once, in order, with the audio of its block: the 48 kHz cadence of
// the rate, channels 1 and 2 of the host's samples (their upper halves for 32-bit samples), each
// block's from where the block before ended.
void CheckRecord(const PLAYOUT_RUN& run, const std::vector<BLOCK>& blocks, const std::vector<uint64_t>& sums,
                 uint64_t late_sum) {
    SCOPED_TRACE(testing::Message() << "device " << run.device);
    ASSERT_GE(blocks.size(), sums.size());
    int num = 25, den = 1;
    RateOf(run, &num, &den);
    size_t frame = 0;
    uint64_t sample = 0;
    for (size_t b = 0; b < blocks.size() && frame < sums.size(); ++b) {
        const BLOCK& block = blocks[b];
        ASSERT_NE(block.video_sum, late_sum) << "the late frame went out, block " << b;
        ASSERT_EQ(block.video_sum, sums[frame]) << "block " << b << " should carry frame " << frame << "; the card got "
                                                 << FramesAround(blocks, b, sums);
        ++frame;
        int samples = GetAudioSamplesPerFrame(b, num, den);
        ASSERT_EQ(block.audio0, uint32_t(samples) * 2) << "block " << b;
        ASSERT_EQ(block.audio0_sum, PlayoutPlaneSum(sample, samples, 0, run.channels)) << "block " << b;
        ASSERT_EQ(block.audio1_sum, PlayoutPlaneSum(sample, samples, 1, run.channels)) << "block " << b;
        sample += uint64_t(samples);
    }
    EXPECT_EQ(frame, sums.size());
}

// A host's output without its "expect" lines.
std::string WithoutExpectLines(const std::string& out) {
    std::string brief;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (out.compare(at, 7, "expect ") != 0) brief += out.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return brief;
}

// What a scheduled playout's host printed (out) and the blocks of its send on the card: the
// preroll and start answered, playback stopped near its end, every frame completed once, in
// order and with its result (the late one reported late), and the record as CheckRecord has it.
void CheckPlayout(const PLAYOUT_RUN& run, const std::string& out, const std::vector<BLOCK>& blocks) {
    std::string brief = WithoutExpectLines(out);
    bool late = !wcscmp(run.options, L"late");
    EXPECT_THAT(brief, HasSubstr("preroll 0x00000000\npreroll_ok=1"));
    EXPECT_THAT(brief, HasSubstr("start 0x00000000"));
    EXPECT_THAT(brief, HasSubstr("start-again 0x80004005"));
    EXPECT_THAT(brief, HasSubstr("done=1 stopped_event=1 running=0 stream_near_end=1 stream_after_stop=0 "
                                 "actual_stop_near_end=1"));
    char summary[200];
    snprintf(summary, sizeof summary,
             "playout frames=%d completed=%d order_errors=0 results=%d/0/0/0 late_result=%d stopped=1 after_stop=0",
             run.frames, run.frames + (late ? 1 : 0), run.frames, late ? 2 : -1);
    EXPECT_THAT(brief, HasSubstr(summary));
    EXPECT_THAT(brief, ::testing::Not(HasSubstr("previews=0 ")));
    EXPECT_THAT(brief, HasSubstr("audio_refused=0"));
    EXPECT_THAT(brief, HasSubstr("frames_returned=1"));
    std::vector<uint64_t> sums = ExpectedSums(out);
    ASSERT_EQ(sums.size(), size_t(run.frames));
    unsigned long long late_sum = 0;
    const char* late_line = strstr(out.c_str(), "expect late ");
    if (late_line) sscanf(late_line, "expect late %llx", &late_sum);
    CheckRecord(run, blocks, sums, late_sum);
}

// 10 s of 1080p25 and of 1080p29.97, with 2 and 8 channels of 16-bit audio and 8 channels of
// 32-bit audio, on four ports at once, the first audio written from the preroll callbacks. The 25p stereo host stops from inside its last
// completion; the 25p 8-channel host schedules one frame late.
// The runs at once, each a host of its own on its own port, each checked as CheckPlayout has it.
void PlayAtOnce(qctest::CServiceInstall_t& service, const std::vector<PLAYOUT_RUN>& runs) {
    std::vector<qctest::CHILD_RESULT> results(runs.size());
    std::vector<std::thread> hosts;
    for (size_t i = 0; i < runs.size(); ++i) {
        const PLAYOUT_RUN& run = runs[i];
        std::wstring args = L"playout " + std::to_wstring(run.device) + L" " + run.mode + L" " +
                            std::to_wstring(run.channels) + L" " + std::to_wstring(run.bits) + L" " +
                            std::to_wstring(run.frames) + L" " + run.options;
        hosts.emplace_back([&results, i, args] { results[i] = qctest::RunBesideTest(L"dlk_host.exe", args, 60000); });
    }
    for (std::thread& host : hosts) host.join();
    auto sends = ReadSends(service.ReadSendRecord());
    for (size_t i = 0; i < runs.size(); ++i) {
        const PLAYOUT_RUN& run = runs[i];
        std::string brief = WithoutExpectLines(results[i].output);
        SCOPED_TRACE(brief);
        ASSERT_TRUE(results[i].ran);
        ASSERT_EQ(results[i].exit_code, 0u);
        EXPECT_THAT(brief, HasSubstr("callback_refs=1 kept_preview_whole=1"));
        ASSERT_EQ(sends[run.device].size(), 1u);
        CheckPlayout(run, results[i].output, sends[run.device][0]);
    }
}

TEST_F(PlayoutRoadTest, ScheduledFramesAndAudioReachTheCardWholeInOrderAndOnTime) {
    PlayAtOnce(*m_service, {
                               {0, L"Hp25", 2, 16, 250, L"stop-in-callback"},
                               {1, L"Hp29", 2, 16, 300, L""},
                               {2, L"Hp25", 8, 16, 250, L"late"},
                               {3, L"Hp29", 8, 32, 300, L""},
                           });
}

// Hosts that keep 60 frames scheduled ahead and write their audio of the same span in small
// timestamped buffers, 10 s at 1080p60 and 1080p59.94 in buffers of 1,024 sample frames and
// 1080p25 in buffers of 256, at once: nothing refused, nothing late or dropped, every frame on
// the card once and in order, and the card's audio the host's, sample for sample.
TEST_F(PlayoutRoadTest, HostsThatKeepSixtyFramesAheadInSmallAudioBuffersLoseNothing) {
    PlayAtOnce(*m_service, {
                               {0, L"Hp60", 2, 16, 600, L"ahead=60 chunk=1024"},
                               {1, L"Hp59", 2, 16, 600, L"ahead=60 chunk=1024"},
                               {2, L"Hp25", 2, 16, 250, L"ahead=60 chunk=256"},
                           });
}

std::string RunHost(const std::wstring& args, const wchar_t* host = L"dlk_host.exe") {
    qctest::CHILD_RESULT run = qctest::RunBesideTest(host, args, 60000);
    EXPECT_TRUE(run.ran);
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    return run.output;
}

// Pictures displayed one after the other while the card takes them each reach it whole, and
// the audio written before them goes out in order, one frame's worth per block. Around it:
// the clock answers once an output is on, a refused sample rate is reported, a flush empties
// the queue, a full queue takes nothing with S_OK and a frame that cannot be shown is refused.
TEST_F(PlayoutRoadTest, SynchronousDisplayHandsTheCardWholePicturesWithTheirAudio) {
    std::string out = RunHost(L"sync 0");
    const std::string queue = std::to_string(kAudioQueueSampleFrames);
    const std::vector<std::string> lines = {
        "sync-clock-off 0x80004005", "sync-enable-video 0x00000000", "sync-enable-44k 0x80070057",
        "sync-enable-audio 0x00000000", "sync-clock 0x00000000 ticks=1000 in_frame_ok=1",
        "sync-flushed written=1600 buffered=0",
        "sync-audio written=" + queue + " buffered=" + queue + " full=0x00000000 full_written=0",
        "sync-display 0x00000000", "sync-display-failures 0", "sync-display-uncopyable 0x80070057",
        "sync-schedule 0x80004005", "sync-disable-video 0x00000000", "sync-disable-audio 0x00000000",
        "sync-refs 0 0"};
    for (const std::string& line : lines)
        EXPECT_THAT(out, HasSubstr(line));
    unsigned long long a = 0, b = 0, black = 0;
    const char* sums = strstr(out.c_str(), "sync-sums ");
    ASSERT_TRUE(sums && sscanf(sums, "sync-sums %llx %llx %llx", &a, &b, &black) == 3);
    auto sends = ReadSends(m_service->ReadSendRecord());
    ASSERT_EQ(sends[0].size(), 1u);
    const std::vector<BLOCK>& blocks = sends[0][0];
    ASSERT_GE(blocks.size(), 30u);
    int seen_a = 0, seen_b = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint64_t sum = blocks[i].video_sum;
        ASSERT_TRUE(sum == a || sum == b || sum == black) << "block " << i << " carried a picture half copied";
        seen_a += sum == a;
        seen_b += sum == b;
    }
    EXPECT_GT(seen_a, 0);
    EXPECT_GT(seen_b, 0);
    for (size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(blocks[i].audio0, 3840u);
        EXPECT_EQ(blocks[i].audio0_sum, PlayoutPlaneSum(i * 1920, 1920, 0, 2)) << "block " << i;
        EXPECT_EQ(blocks[i].audio1_sum, PlayoutPlaneSum(i * 1920, 1920, 1, 2)) << "block " << i;
    }
}

// A stop with the pool full gives every host frame back through the completion callback,
// flushed but the one shown, before ScheduledPlaybackHasStopped, and the output plays out again
// afterwards.
TEST_F(PlayoutRoadTest, AStopWithTheQueueFullReturnsEveryFrameAndPlayoutStartsAgain) {
    std::string out = RunHost(L"stopfull 0");
    const std::string pool = std::to_string(kVideoPoolItems);
    const std::vector<std::string> lines = {
        "stopfull queued=" + pool + " refs=" + pool, "stopfull-one-more 0x8007000E", "stopfull-start 0x00000000",
        "stopfull-stop 0x00000000", "stopfull-after refs=0 buffered=0 stopped=1",
        "stopfull-host frames=0 completed=" + pool, "stopped=1 after_stop=0",
        "restart-start 0x00000000", "restart done=1",
        "restart-host frames=20 completed=20 order_errors=0 results=20/0/0/0 late_result=-1 stopped=1 after_stop=0",
        "restart frames_returned=1", "stopfull callback_refs=1 1"};
    for (const std::string& line : lines)
        EXPECT_THAT(out, HasSubstr(line));
}

// A host that lets go of its output while it plays, from its own thread or from inside the
// completion callback, leaves no thread of the server running and gets its callback back.
TEST_F(PlayoutRoadTest, AHostThatLetsGoMidStreamLeavesNoThreadRunning) {
    std::string outs[2];
    std::thread in_callback([&outs] { outs[1] = RunHost(L"release 1 callback"); });
    outs[0] = RunHost(L"release 0 main");
    in_callback.join();
    for (const std::string& out : outs) {
        EXPECT_THAT(out, HasSubstr("release-start 0x00000000"));
        EXPECT_THAT(out, HasSubstr("release threads_back=1 refs_back=1 stopped=1"));
    }
}

// About a second through each older version of the output interface, one after the other on one
// port, plays out as the current one does: one send each on the card, whole and in order.
TEST_F(PlayoutRoadTest, EachOlderOutputVersionPlaysOutThroughTheSameEngine) {
    const PLAYOUT_RUN run = {0, L"Hp25", 2, 16, 24, L""};
    std::string out = RunHost(L"older-playout 0");
    auto sends = ReadSends(m_service->ReadSendRecord());
    const char* const versions[] = {"v11_4", "v10_11", "v9_9"};
    ASSERT_EQ(sends[0].size(), 3u) << WithoutExpectLines(out);
    for (size_t i = 0; i < 3; ++i) {
        std::string version = versions[i];
        size_t begin = out.find(version + " query 0x00000000\n");
        ASSERT_NE(begin, std::string::npos) << version;
        size_t end = out.find(version + " release 0\n", begin);
        ASSERT_NE(end, std::string::npos) << version << " still holds a reference";
        std::string block = out.substr(begin, end - begin);
        SCOPED_TRACE(version + "\n" + WithoutExpectLines(block));
        CheckPlayout(run, block, sends[0][i]);
    }
}

// A host that takes the compatibility path (its name and version say so) has its video played
// alone, timed from its first audio: that goes out with the first block, every later block is
// silent, and the host is asked for audio once. Its first frame, due five frames after its audio
// begins, goes out at once and stays until the second frame is due.
TEST_F(PlayoutRoadTest, TheCompatibilityPathTimesItsFirstBlockByTheAudioAndAsksForAudioOnce) {
    std::string out = RunHost(L"playout 0 Hp25 2 16 30 video-offset=5", L"dlkhost_vegas22.exe");
    std::string brief = WithoutExpectLines(out);
    SCOPED_TRACE(brief);
    EXPECT_THAT(brief, HasSubstr("playout frames=30 completed=30 order_errors=0 results=30/0/0/0"));
    EXPECT_THAT(brief, HasSubstr(" render_calls=1\n"));
    std::vector<uint64_t> sums = ExpectedSums(out);
    ASSERT_EQ(sums.size(), 30u);
    auto sends = ReadSends(m_service->ReadSendRecord());
    ASSERT_EQ(sends[0].size(), 1u);
    const std::vector<BLOCK>& blocks = sends[0][0];
    ASSERT_GE(blocks.size(), 35u);
    for (size_t b = 0; b < 35; ++b)
        ASSERT_EQ(blocks[b].video_sum, sums[b < 6 ? 0 : b - 5]) << "block " << b << ": " << FramesAround(blocks, b, sums);
    const std::vector<uint8_t> silence(3840, 0);
    EXPECT_EQ(blocks[0].audio0_sum, PlayoutPlaneSum(0, 1920, 0, 2));
    EXPECT_EQ(blocks[0].audio1_sum, PlayoutPlaneSum(0, 1920, 1, 2));
    for (size_t b = 1; b < blocks.size(); ++b) {
        ASSERT_EQ(blocks[b].audio0, 3840u) << "block " << b;
        ASSERT_EQ(blocks[b].audio0_sum, FrameChecksum(silence.data(), silence.size())) << "block " << b;
        ASSERT_EQ(blocks[b].audio1_sum, FrameChecksum(silence.data(), silence.size())) << "block " << b;
    }
}

// The simulated cards the kit ships, beside the programs.
class ShippedCardsTest : public PlayoutRoadTest {
protected:
    const char* Description() const override { return m_text.c_str(); }
    std::string m_text = qctest::ReadTextFile(qctest::BesideThisProgram(L"simcard.ini"));
};

// A host is shown exactly the ports that play out, each under its card's port index: neither
// the both-way port (the service serves it as a capture port) nor the port that sends without
// the output interfaces. Every one listed plays a second out.
TEST_F(ShippedCardsTest, TheListingShowsExactlyThePortsThatPlayOutAndEachOnePlaysOut) {
    ASSERT_FALSE(m_text.empty()) << "no simcard.ini beside the test program";
    std::string listing = RunHost(L"list");
    EXPECT_THAT(listing, HasSubstr("device 0 model=[0]QuorinCard Q3[2] "));
    EXPECT_THAT(listing, HasSubstr("device 1 model=[1]QuorinCard Q4 UHD[2] "));
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("device 2 ")));
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("output none")));
    const PLAYOUT_RUN runs[] = {{0, L"Hp25", 2, 16, 25, L""}, {1, L"Hp25", 2, 16, 25, L""}};
    std::string outs[2];
    for (int i = 0; i < 2; ++i) outs[i] = RunHost(L"playout " + std::to_wstring(i) + L" Hp25 2 16 25");
    // Both are port 2 of their card; they played one after the other.
    auto sends = ReadSends(m_service->ReadSendRecord());
    ASSERT_EQ(sends[2].size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(WithoutExpectLines(outs[i]));
        CheckPlayout(runs[i], outs[i], sends[2][i]);
    }
}

}  // namespace
}  // namespace dlktest
