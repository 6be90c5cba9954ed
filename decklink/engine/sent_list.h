// CSentList_t: the items a sender has sent, newest at the back, waiting for the preview step,
// and the event that says one was added. The newest always stays listed, since the sender may
// repeat its picture when nothing newer fits.
#pragma once

#include <windows.h>

#include <deque>
#include <vector>

#include "decklink/engine/engine_lock.h"

template <class ITEM>
class CSentList_t {
public:
    CSentList_t() = default;
    ~CSentList_t() {
        if (m_hAdded) CloseHandle(m_hAdded);
    }
    CSentList_t(const CSentList_t&) = delete;
    CSentList_t& operator=(const CSentList_t&) = delete;

    // False when the lock or the event could not be made.
    bool Init() {
        if (!m_hAdded) m_hAdded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        return m_lock.Init() && m_hAdded;
    }
    // Lists item as the newest and sets the event.
    void Push(ITEM* item) {
        m_lock.Enter();
        m_items.push_back(item);
        m_lock.Leave();
        SetEvent(m_hAdded);
    }
    // The newest item, left listed, or NULL.
    ITEM* Newest() {
        CEngineLocker_t locker(m_lock);
        return m_items.empty() ? nullptr : m_items.back();
    }
    // With two or more listed, the one sent just before the newest, taken off, and in older the
    // ones before it, taken off for the caller to give back; NULL (older empty) with fewer.
    ITEM* TakeForPreview(std::vector<ITEM*>* older) {
        older->clear();
        CEngineLocker_t locker(m_lock);
        if (m_items.size() < 2) return nullptr;
        while (m_items.size() > 2) {
            older->push_back(m_items.front());
            m_items.pop_front();
        }
        ITEM* item = m_items.front();
        m_items.pop_front();
        return item;
    }
    // Every listed item, oldest first, taken off.
    std::deque<ITEM*> TakeAll() {
        std::deque<ITEM*> items;
        m_lock.Enter();
        items.swap(m_items);
        m_lock.Leave();
        return items;
    }
    // Auto-reset; set by every Push.
    HANDLE Event() const { return m_hAdded; }

private:
    CEngineLock_t m_lock;
    std::deque<ITEM*> m_items;
    HANDLE m_hAdded = nullptr;
};
