/*
 * Runs client processes through scripted commands and compares the lines they print, picked out by
 * command. Marks set the order between processes: a client sets one when its script reaches that
 * point, and the test acts only after waiting for it. CardControl changes the card's input signal
 * or reads its status from outside the clients.
 */
#include <gtest/gtest.h>

#include <string>

#include "outside/crossapi/tests/crossapi_fixture.h"

namespace crosstest {
namespace {

TEST_F(CrossApiTest, TwoProcessesShareOneCaptureAndAThirdAskingOtherBitsIsRefused) {
    CMark_t a, b, done;
    const std::wstring capture = L"open 0 capture 0 8 mark ";
    const std::wstring rest = L" frames 50 wait " + done.Name() + L" stopcap close";
    CClientRun_t first(capture + a.Name() + rest), second(capture + b.Name() + rest);
    ASSERT_TRUE(a.Wait() && b.Wait()) << first.Output() << second.Output();

    // Both clients keep their captures until done is set, so the third one asks while they run.
    std::string third = RunClient(L"open 0 capture 0 10 capture 0 8 stopcap");
    done.Set();
    // The refusal of 10 bits does not spoil the client: its next request, with the 8 bits in use,
    // succeeds.
    EXPECT_EQ(Lines(third, "capture"), "capture 5\ncapture 0\n") << "other sample bits than the running capture";

    for (CClientRun_t* client : {&first, &second}) {
        std::string out = client->Output();
        EXPECT_EQ(Lines(out, "frames"), "frames 50\n") << "every frame, each followed by its audio, in order:\n" << out;
        EXPECT_EQ(Lines(out, "stopcap"), "stopcap 0\n");
    }
    std::string status;
    CardControl("status", &status);
    EXPECT_NE(status.find("capturing=0"), std::string::npos) << "the last client's stop ends it: " << status;
}

TEST_F(CrossApiTest, ASignalChangeReachesEveryRegisteredClientAndTheirCapturesBeginAgain) {
    CMark_t a, b;
    const std::wstring before = L"open 0 signal 0 capture 0 8 frames 5 mark ";
    const std::wstring after = L" waitsignal stopcap media 0 capture 0 8 frames 25 stopcap close";
    CClientRun_t first(before + a.Name() + after), second(before + b.Name() + after);
    ASSERT_TRUE(a.Wait() && b.Wait()) << first.Output() << second.Output();

    // Both marks come after signal 0 and five frames, so the change cannot come before a client
    // has subscribed.
    ASSERT_EQ(CardControl("signal 0 17"), 0);
    for (CClientRun_t* client : {&first, &second}) {
        std::string out = client->Output();
        EXPECT_EQ(Lines(out, "waitsignal"), "waitsignal 0\n") << out;
        EXPECT_EQ(Lines(out, "media"), "media 0 17\n") << "the new signal: 1080I 50";
        EXPECT_EQ(Lines(out, "frames"), "frames 5\nframes 25\n") << "the capture runs again:\n" << out;
    }
}

TEST_F(CrossApiTest, AfterTheLastCloseTheReopenedCardCapturesAndWatchesItsSignalAgain) {
    CMark_t ready;
    // The first session subscribes before its capture, the second after it. The mark follows the
    // second signal 0, so the change at the card tests the subscription made after the reopening.
    CClientRun_t client(L"open 0 signal 0 capture 0 8 frames 5 close open 0 capture 0 8 frames 5 signal 0 mark " +
                        ready.Name() + L" waitsignal close");
    ASSERT_TRUE(ready.Wait()) << client.Output();
    ASSERT_EQ(CardControl("signal 0 17"), 0);
    std::string out = client.Output();
    EXPECT_EQ(Lines(out, "capture"), "capture 0\ncapture 0\n") << out;
    EXPECT_EQ(Lines(out, "frames"), "frames 5\nframes 5\n") << out;
    EXPECT_EQ(Lines(out, "waitsignal"), "waitsignal 0\n") << "switched on at the service again:\n" << out;
}

}  // namespace
}  // namespace crosstest
