// The output test's run in this process, over a card of the test's own: this program defines
// the client library's send calls that the session makes, so no service is needed.
#include <gtest/gtest.h>

#include <atomic>

#include "cardapi/zrcrossapi.h"
#include "play/send_session.h"
#include "tests/support/thread_start_failure.h"

namespace {

struct CARD_CALLS {
    std::atomic<int> begins{0};
    std::atomic<int> stops{0};
};
CARD_CALLS g_card;

ZRAPI_HANDLE const kSend = reinterpret_cast<ZRAPI_HANDLE>(uintptr_t(0x5E4D));

// A page whose source works at once.
class CTestSource : public CAVDataDialog {
public:
    CTestSource() : CAVDataDialog(0, nullptr) {}
    int32_t SetFormat(int32_t, int32_t, uint32_t, int32_t, int32_t) override { return 1; }
    int32_t Start() override {
        ++m_nStarts;
        return SOURCE_STARTED;
    }
    int32_t Stop() override {
        ++m_nStops;
        return 1;
    }
    uint64_t GetCount() override { return 0; }
    void ResetCount() override {}
    int32_t FillFrame(uint8_t*, MediaSample*, uint64_t) override { return 1; }
    void ShowCacheCount(uint32_t) override {}

    int m_nStarts = 0;
    int m_nStops = 0;
};

}  // namespace

extern "C" {

int32_t ZRAPI_CALL ZRCrossApi_BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM*, uint32_t, ZRAPI_HANDLE, int32_t) {
    ++g_card.begins;
    *send = kSend;
    return ZR_OK;
}

int32_t ZRAPI_CALL ZRCrossApi_StopSend(ZRAPI_HANDLE send) {
    if (send == kSend) ++g_card.stops;
    return ZR_OK;
}

int32_t ZRAPI_CALL ZRCrossApi_SetData(const ZRAPI_SEND_DATA*, uint32_t, ZRAPI_HANDLE) { return ZR_OK; }

}  // extern "C"

namespace {

// The producer's thread starts first; after the card has taken the send, the sender's and the
// preview's. Either failing undoes the whole start, the card's send included.
TEST(SendSessionTest, AThreadThatCannotStartUndoesTheStart) {
    const struct {
        const char* thread;
        int starts_before;
    } cases[] = {{"producer", 0}, {"sender", 1}, {"preview", 2}};
    for (const auto& c : cases) {
        g_card.begins = 0;
        g_card.stops = 0;
        CTestSource source;
        CSendSession session;
        const SEND_SETUP setup = {reinterpret_cast<ZRAPI_HANDLE>(uintptr_t(1)), 0, 2, 8, false, &source, nullptr,
                                  nullptr};
        int32_t card_result = -1;
        SEND_START started;
        {
            qctest::CThreadStartFailure_t fail(c.starts_before, 1);
            started = session.Start(setup, &card_result);
            EXPECT_EQ(fail.Failed(), 1) << c.thread;
        }
        EXPECT_EQ(started, SEND_THREADS_FAILED) << c.thread;
        EXPECT_TRUE(session.IsStopped()) << c.thread;
        EXPECT_FALSE(session.IsSending()) << c.thread;
        EXPECT_EQ(g_card.stops.load(), g_card.begins.load()) << c.thread << ": the card's send is left running";
        EXPECT_EQ(source.m_nStops, source.m_nStarts) << c.thread;
    }
}

}  // namespace
