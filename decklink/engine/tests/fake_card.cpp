/*
 * Plays the card's side of a send in memory, so that a test can drive the engine and read back
 * what it sent. Begin stores the engine's request event, Request or the pacer thread sets it, and
 * SetData answers by recording or refusing a block until End takes the event away. Sinks hold no
 * state of their own: they work on the card that made them, which must outlive them. The critical
 * section guards the event, the block list, the failure count and the stall flags; the send
 * counters and the pace are atomics.
 */
#include "decklink/engine/tests/fake_card.h"

#include <cstring>

#include "decklink/engine/engine_times.h"
#include "decklink/modes/display_mode_table.h"
#include "tests/support/wait_until.h"

namespace dlktest {

namespace {

std::atomic<int64_t> g_sequence{0};

}  // namespace

// The increment and the read are one atomic step, so two threads never get the same number; the
// first is 1.
int64_t NextSequence() { return ++g_sequence; }

class CFakeCard_t::CSink_t : public ICardSink {
public:
    explicit CSink_t(CFakeCard_t& card) : m_card(card) {}
    // A sink deleted in mid-send still clears the card's event; after an earlier End this does
    // nothing.
    ~CSink_t() override { End(); }

    int32_t Begin(const FRAME_LAYOUT&, HANDLE request) override {
        EnterCriticalSection(&m_card.m_cs);
        m_card.m_hRequest = request;
        LeaveCriticalSection(&m_card.m_cs);
        m_card.m_llBegun = NextSequence();
        ++m_card.m_nSends;
        m_card.m_bSending = true;
        return 0;
    }

    int32_t SetData(const ZRAPI_SEND_DATA& block) override {
        // The stall comes before the block is read or recorded, so a stalled block is not yet in
        // Blocks.
        m_card.StallHere(false);
        FAKE_BLOCK taken = {};
        taken.video = block.video;
        taken.video_len = block.video_len;
        // A picture shorter than the number leaves it 0.
        if (block.video && block.video_len >= sizeof taken.number) memcpy(&taken.number, block.video, sizeof taken.number);
        taken.audio_len = block.audio_len[0];
        // Holds until a nonzero sample turns up, so a null or empty plane counts as silent.
        taken.silent = true;
        for (int p = 0; p < 2; ++p) {
            const int16_t* samples = reinterpret_cast<const int16_t*>(block.audio[p]);
            if (samples && block.audio_len[p] >= 2) taken.first_samples[p] = samples[0];
            for (uint32_t i = 0; samples && i < block.audio_len[p] / 2; ++i) taken.silent = taken.silent && !samples[i];
        }
        EnterCriticalSection(&m_card.m_cs);
        int32_t result = 0;
        // A refused block uses up one failure and is not recorded.
        if (m_card.m_nFail > 0) {
            --m_card.m_nFail;
            result = m_card.m_nFailResult;
        } else {
            taken.send = m_card.m_nSends.load();
            taken.begun = m_card.m_llBegun.load();
            m_card.m_blocks.push_back(taken);
        }
        LeaveCriticalSection(&m_card.m_cs);
        return result;
    }

    void End() override {
        // The exchange lets one End per Begin through, so a repeated End neither stalls nor
        // touches the event.
        if (!m_card.m_bSending.exchange(false)) return;
        m_card.StallHere(true);
        EnterCriticalSection(&m_card.m_cs);
        // Cleared under the lock that Request holds while it sets the event, so once End returns
        // the card no longer signals that handle.
        m_card.m_hRequest = nullptr;
        LeaveCriticalSection(&m_card.m_cs);
    }

    int64_t ClockNow(BMDTimeScale scale) override { return MsToHostTime(int64_t(GetTickCount64()), scale); }

private:
    CFakeCard_t& m_card;
};

// The first event starts set because nothing is stalled yet. Both are manual-reset, so a wait that
// begins late still sees them.
CFakeCard_t::CFakeCard_t()
    : m_hStallEnd(CreateEventW(nullptr, TRUE, TRUE, nullptr)), m_hStalled(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    InitializeCriticalSection(&m_cs);
}

CFakeCard_t::~CFakeCard_t() {
    // The pacer uses the lock through Request, so it has to be joined before the lock is deleted.
    Pace(0);
    CloseHandle(m_hStallEnd);
    CloseHandle(m_hStalled);
    DeleteCriticalSection(&m_cs);
}

ICardSink* CFakeCard_t::NewSink() { return new CSink_t(*this); }

void CFakeCard_t::Request() {
    EnterCriticalSection(&m_cs);
    if (m_hRequest) SetEvent(m_hRequest);
    LeaveCriticalSection(&m_cs);
}

// A nonzero period given to a running pacer takes effect after its current sleep. Pace(0) waits
// for that sleep to end and for one last Request. The thread object has no lock, so calls must not
// overlap.
void CFakeCard_t::Pace(DWORD period_ms) {
    m_nPeriod = period_ms;
    if (period_ms == 0 && m_pacer.joinable()) m_pacer.join();
    if (period_ms == 0 || m_pacer.joinable()) return;
    m_pacer = std::thread([this] {
        for (DWORD period; (period = m_nPeriod.load()) != 0;) {
            Sleep(period);
            Request();
        }
    });
}

void CFakeCard_t::FailNext(int count, int32_t result) {
    EnterCriticalSection(&m_cs);
    m_nFail = count;
    m_nFailResult = result;
    LeaveCriticalSection(&m_cs);
}

int CFakeCard_t::FailsLeft() {
    EnterCriticalSection(&m_cs);
    int left = m_nFail;
    LeaveCriticalSection(&m_cs);
    return left;
}

// Selects one call to hold: End when end is true, SetData otherwise.
void CFakeCard_t::Stall(bool end) {
    EnterCriticalSection(&m_cs);
    m_bStallEnd = end;
    m_bStallData = !end;
    ResetEvent(m_hStallEnd);
    LeaveCriticalSection(&m_cs);
}

void CFakeCard_t::Unstall() {
    EnterCriticalSection(&m_cs);
    m_bStallEnd = m_bStallData = false;
    SetEvent(m_hStallEnd);
    LeaveCriticalSection(&m_cs);
}

bool CFakeCard_t::WaitStalled(DWORD timeout_ms) { return WaitForSingleObject(m_hStalled, timeout_ms) == WAIT_OBJECT_0; }

// The flag is read under the lock but the wait is outside it, so Unstall and the block readers can
// still get in. An Unstall that falls between the two is not lost, since its event stays set. The
// wait has no timeout: a test that stalls must also unstall.
void CFakeCard_t::StallHere(bool end) {
    EnterCriticalSection(&m_cs);
    bool stall = end ? m_bStallEnd : m_bStallData;
    if (stall) SetEvent(m_hStalled);
    LeaveCriticalSection(&m_cs);
    if (!stall) return;
    WaitForSingleObject(m_hStallEnd, INFINITE);
    ResetEvent(m_hStalled);
}

std::vector<FAKE_BLOCK> CFakeCard_t::Blocks() {
    EnterCriticalSection(&m_cs);
    std::vector<FAKE_BLOCK> blocks = m_blocks;
    LeaveCriticalSection(&m_cs);
    return blocks;
}

size_t CFakeCard_t::BlockCount() {
    EnterCriticalSection(&m_cs);
    size_t count = m_blocks.size();
    LeaveCriticalSection(&m_cs);
    return count;
}

bool CFakeCard_t::WaitBlocks(size_t count, DWORD timeout_ms) {
    return qctest::WaitUntil([&] { return BlockCount() >= count; }, timeout_ms, 1);
}

HRESULT CFakePort_t::QueryPort(REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
}

uint32_t CFakePort_t::SendStandard(BMDDisplayMode mode) { return DisplayModeStandard(mode); }

HRESULT CFakePort_t::NewDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
    if (iterator) *iterator = nullptr;
    return E_NOTIMPL;
}

}  // namespace dlktest
