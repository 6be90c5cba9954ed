// The card of the output engine's in-process tests and the port that gives it to the engine: it
// records every block it takes (the frame number painted at the start of its picture and what
// its audio planes carried), asks for blocks when told or at a pace of its own, and fails or
// stalls on request.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "decklink/engine/card_sink.h"
#include "decklink/engine/output_port.h"

namespace dlktest {

// The next number of the tests' shared order of events, across their threads.
int64_t NextSequence();

struct FAKE_BLOCK {
    int send;        // which send of the card, from 1
    int64_t begun;   // the order number of its send's begin
    int64_t number;  // the frame number at the start of the picture
    const void* video;
    uint32_t video_len;
    uint32_t audio_len;      // bytes of each plane
    int16_t first_samples[2];  // the first sample of each plane
    bool silent;             // both planes all zero
};

class CFakeCard_t {
public:
    CFakeCard_t();
    ~CFakeCard_t();
    CFakeCard_t(const CFakeCard_t&) = delete;
    CFakeCard_t& operator=(const CFakeCard_t&) = delete;

    // The card asks for one block; or every period_ms from a thread of its own until Pace(0).
    void Request();
    void Pace(DWORD period_ms);
    // The next count blocks are refused with result; how many are still to be refused.
    void FailNext(int count, int32_t result);
    int FailsLeft();
    // While stalled, SetData (and End when `end`) waits until Unstall; Stalled says it waits.
    void Stall(bool end);
    void Unstall();
    bool WaitStalled(DWORD timeout_ms);

    std::vector<FAKE_BLOCK> Blocks();
    size_t BlockCount();
    int Sends() const { return m_nSends.load(); }
    // The blocks taken reach count within timeout_ms.
    bool WaitBlocks(size_t count, DWORD timeout_ms);

    ICardSink* NewSink();

private:
    class CSink_t;
    void StallHere(bool end);

    CRITICAL_SECTION m_cs;
    std::vector<FAKE_BLOCK> m_blocks;
    HANDLE m_hRequest = nullptr;  // the engine's, while a send runs
    int m_nFail = 0;
    int32_t m_nFailResult = 0;
    HANDLE m_hStallEnd;  // manual-reset: set while not stalled
    HANDLE m_hStalled;   // manual-reset: set while a call waits in the stall
    bool m_bStallEnd = false;
    bool m_bStallData = false;
    std::atomic<int> m_nSends{0};
    std::atomic<int64_t> m_llBegun{0};
    std::atomic<bool> m_bSending{false};
    std::atomic<DWORD> m_nPeriod{0};
    std::thread m_pacer;
};

// The port of the tests' engines: it opens its card always and sends every mode of the map.
class CFakePort_t : public IOutputPort {
public:
    explicit CFakePort_t(CFakeCard_t& card) : m_card(card) {}

    HRESULT QueryPort(REFIID, void** ppv) override;
    bool OpenCard() override { return true; }
    uint32_t SendStandard(BMDDisplayMode mode) override;
    IDeckLinkDisplayMode* NewDisplayMode(BMDDisplayMode) override { return nullptr; }
    HRESULT NewDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override;
    ICardSink* NewCardSink() override { return m_card.NewSink(); }
    void SendStarted() override { ++m_nBusy; }
    void SendStopped() override { --m_nBusy; }

    std::atomic<int> m_nBusy{0};

private:
    CFakeCard_t& m_card;
};

}  // namespace dlktest
