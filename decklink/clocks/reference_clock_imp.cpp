/*
 * Keeps the subscribers and passes each tick on to them. One lock guards the list, because ticks
 * may come from a clock's own thread while others add or remove subscribers. The tick count is
 * atomic and read without the lock.
 */
#include "decklink/clocks/reference_clock_imp.h"

#include <algorithm>

CRefenceClockImp::~CRefenceClockImp() {
    ATLock_t lock(&m_csSubscribers);
    for (const ClockSubscriber& subscriber : m_vecSubscribers) CloseHandle(subscriber.hEvent);
    m_vecSubscribers.clear();
}

int CRefenceClockImp::Release() {
    delete this;
    return 0;
}

HANDLE CRefenceClockImp::GetEvent(uintptr_t id) {
    if (id == 0) return nullptr;
    ATLock_t lock(&m_csSubscribers);
    // Search and insertion share one lock, so two threads asking for the same new id get the same
    // event.
    for (const ClockSubscriber& subscriber : m_vecSubscribers) {
        if (subscriber.id == id) return subscriber.hEvent;
    }
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event) m_vecSubscribers.push_back({event, id});
    return event;
}

void CRefenceClockImp::RemoveEvent(uintptr_t id) {
    HANDLE event = nullptr;
    {
        ATLock_t lock(&m_csSubscribers);
        auto found = std::find_if(m_vecSubscribers.begin(), m_vecSubscribers.end(),
                                  [id](const ClockSubscriber& subscriber) { return subscriber.id == id; });
        if (found == m_vecSubscribers.end()) return;
        event = found->hEvent;
        m_vecSubscribers.erase(found);
    }
    // Tick sets events under the lock, so none can still use this handle once its entry is erased.
    CloseHandle(event);
}

int CRefenceClockImp::GetSubscriberCount() const {
    ATLock_t lock(&m_csSubscribers);
    return int(m_vecSubscribers.size());
}

uint64_t CRefenceClockImp::GetTicks() const { return m_llTicks; }

void CRefenceClockImp::Tick() {
    // Counted first, so a subscriber woken by this tick already reads the new count.
    ++m_llTicks;
    ATLock_t lock(&m_csSubscribers);
    for (const ClockSubscriber& subscriber : m_vecSubscribers) SetEvent(subscriber.hEvent);
}
