/*
 * Runs client processes that send video and audio through a card's port, then compares what the
 * clients print with what the service recorded. One test lines the printed checksums up with the
 * recorded frames, so a lost, reordered or altered frame shows as a difference. The other kills
 * the process that owns a send and checks that the port can be taken again.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "outside/crossapi/tests/crossapi_fixture.h"

namespace crosstest {
namespace {

// The value of "key=" in a record line.
std::string Field(const std::string& line, const std::string& key) {
    // The leading space and the "=" keep a short key from matching inside a longer one: "video"
    // does not find " video_sum=".
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    // In "frame index=0 video=4147200" the key "video" is found at 13, and 13 + 5 + 2 = 20 is
    // where its value starts. The last field has no space after it, and substr then takes the rest
    // of the line.
    return line.substr(at, line.find(' ', at) - at);
}

// Every "frame" line of the send record, as the client prints its frames: "sum V A0 A1".
std::vector<std::string> RecordedFrames(const std::string& record, std::vector<std::string>* sizes) {
    std::vector<std::string> sums;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 6, "frame ") != 0) continue;
        // A repeated, skipped or absent index ends the list early, which the caller sees as fewer
        // frames than were sent.
        if (Field(line, "index") != std::to_string(sums.size())) return sums;  // out of order: stop here
        sums.push_back("sum " + Field(line, "video_sum") + " " + Field(line, "audio0_sum") + " " +
                       Field(line, "audio1_sum"));
        sizes->push_back(Field(line, "video") + " " + Field(line, "audio0") + " " + Field(line, "audio1"));
    }
    return sums;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) out.push_back(line);
    return out;
}

TEST_F(CrossApiTest, TenSecondsOf1080p25WithAudioReachTheCardFrameByFrame) {
    std::string out = RunClient(L"open 0 beginsend 1 25 8 sendframes 250 stopsend close", 120000);
    ASSERT_EQ(Lines(out, "beginsend"), "beginsend 0\n") << out;
    EXPECT_EQ(Lines(out, "sendframes"), "sendframes 250\n") << out;
    EXPECT_EQ(Lines(out, "stopsend"), "stopsend 0\n");

    std::vector<std::string> sizes;
    std::vector<std::string> recorded = RecordedFrames(m_service->ReadSendRecord(), &sizes);
    std::vector<std::string> sent = SplitLines(Lines(out, "sum "));
    // Without this count, two empty lists would compare as equal below.
    ASSERT_EQ(sent.size(), 250u);
    EXPECT_EQ(recorded, sent) << "every frame in order, with the checksums of what the client gave";
    // 1080P 25 at 8 bits: 3,840 bytes a line; 1,920 samples of each channel a frame.
    for (size_t i = 0; i < sizes.size(); ++i) ASSERT_EQ(sizes[i], "4147200 3840 3840") << "frame " << i;
}

TEST_F(CrossApiTest, AnOwnedSendPortRefusesOtherProcessesUntilItsOwnerEnds) {
    CMark_t owning;
    qctest::CChildProcess_t owner;
    ASSERT_TRUE(StartClient(owner, L"open 0 beginsend 1 25 8 sendframes 3 mark " + owning.Name() + L" sleep 60000"));
    // The mark comes after three sent frames, so the second client cannot ask for the port before
    // the owner has it.
    ASSERT_TRUE(owning.Wait());

    EXPECT_EQ(Lines(RunClient(L"open 0 beginsend 1 25 8"), "beginsend"), "beginsend 8\n") << "This port is sending";
    owner.Kill();
    std::string next = RunClient(L"open 0 beginsend 1 25 8 sendframes 5 stopsend");
    EXPECT_EQ(Lines(next, "beginsend"), "beginsend 0\n") << "the ended owner's send is stopped:\n" << next;
    EXPECT_EQ(Lines(next, "sendframes"), "sendframes 5\n");
}

}  // namespace
}  // namespace crosstest
