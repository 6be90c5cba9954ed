// CRefenceClockImp: what every reference clock shares: its subscribers, each with its own
// auto-reset event, and the tick that counts and sets them. The concrete clocks start, stop
// and tick it.
#pragma once

#include <atomic>
#include <vector>

#include "decklink/clocks/reference_clock.h"
#include "service/lock.h"

class CRefenceClockImp : public CRefenceClock {
public:
    int Release() override;
    HANDLE GetEvent(uintptr_t id) override;
    void RemoveEvent(uintptr_t id) override;
    int GetSubscriberCount() const override;
    uint64_t GetTicks() const override;
    // Closes every subscriber's event.
    virtual ~CRefenceClockImp();

protected:
    CRefenceClockImp() = default;
    // Counts the tick, then sets every subscriber's event in the order they came.
    void Tick();
    void ResetTicks() { m_llTicks = 0; }

private:
    struct ClockSubscriber {
        HANDLE hEvent;
        uintptr_t id;
    };

    std::vector<ClockSubscriber> m_vecSubscribers;
    mutable TLock_t m_csSubscribers;
    std::atomic<uint64_t> m_llTicks{0};
};
