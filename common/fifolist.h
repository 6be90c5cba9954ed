// CFifoList: a pool of recycled items handed between threads. Each item is in the free list,
// in the data list, or held by one caller. Lock order: whenever both locks are held, the
// data-list lock was taken first.
#pragma once

#include <windows.h>

#include <deque>

template <class T>
class CFifoList {
public:
    typedef std::deque<T*> List;
    typedef T* (*NewItemFn)();
    typedef void (*DeleteItemFn)(T*);

    CFifoList() : m_pfnNewItem(&T::NewItem), m_pfnDeleteItem(&T::DeleteItem) {
        InitializeCriticalSection(&m_csData);
        InitializeCriticalSection(&m_csFree);
    }

    virtual ~CFifoList() {
        Clear();
        DeleteCriticalSection(&m_csFree);
        DeleteCriticalSection(&m_csData);
    }

    CFifoList(const CFifoList&) = delete;
    CFifoList& operator=(const CFifoList&) = delete;

    // Makes n free items; only while no other thread uses the pool. The items made: fewer than
    // n when one could not be made.
    int Init(int n) {
        Clear();
        return Resize(n);
    }

    // Returns all data to the free list, then trims or grows the free list to n items: the free
    // items then, fewer than n when one could not be made. Items held by callers are neither
    // counted nor touched.
    int Resize(int n) {
        Reset();
        EnterCriticalSection(&m_csFree);
        while (int(m_listFree.size()) > n) {
            m_pfnDeleteItem(m_listFree.back());
            m_listFree.pop_back();
        }
        T* item = nullptr;
        while (int(m_listFree.size()) < n && (item = m_pfnNewItem()) != nullptr) m_listFree.push_back(item);
        int made = int(m_listFree.size());
        LeaveCriticalSection(&m_csFree);
        return made;
    }

    // Destroys every listed item; held items are left to their holders.
    void Clear() {
        EnterCriticalSection(&m_csData);
        EnterCriticalSection(&m_csFree);
        for (T* item : m_listData) m_pfnDeleteItem(item);
        for (T* item : m_listFree) m_pfnDeleteItem(item);
        m_listData.clear();
        m_listFree.clear();
        LeaveCriticalSection(&m_csFree);
        LeaveCriticalSection(&m_csData);
    }

    int PutFree(T* item) {
        EnterCriticalSection(&m_csFree);
        m_listFree.push_back(item);
        int n = int(m_listFree.size());
        LeaveCriticalSection(&m_csFree);
        return n;
    }

    int PutData(T* item) {
        EnterCriticalSection(&m_csData);
        m_listData.push_back(item);
        int n = int(m_listData.size());
        LeaveCriticalSection(&m_csData);
        return n;
    }

    // A free item, or with steal nonzero and no free item left the oldest data item. Never
    // holds both locks: the free-list lock is released before the data-list lock is taken.
    T* GetFree(int steal) {
        T* item = Take(m_csFree, m_listFree, false);
        if (item == nullptr && steal) item = Take(m_csData, m_listData, false);
        return item;
    }

    // The free item put back last, never a data item: a pool larger than its use then cycles
    // the same few items, so the memory they own stays warm and the others' is never touched.
    T* GetNewestFree() { return Take(m_csFree, m_listFree, true); }

    T* GetData() { return Take(m_csData, m_listData, false); }

    // The oldest data item, left in the pool.
    T* PeekData() {
        EnterCriticalSection(&m_csData);
        T* item = m_listData.empty() ? nullptr : m_listData.front();
        LeaveCriticalSection(&m_csData);
        return item;
    }

    // Moves every data item, oldest first, to the back of the free list.
    void Reset() {
        EnterCriticalSection(&m_csData);
        EnterCriticalSection(&m_csFree);
        for (T* item : m_listData) m_listFree.push_back(item);
        m_listData.clear();
        LeaveCriticalSection(&m_csFree);
        LeaveCriticalSection(&m_csData);
    }

    // Holding the free list, call nothing that takes the data-list lock.
    List* LockFree() {
        EnterCriticalSection(&m_csFree);
        return &m_listFree;
    }
    void UnlockFree() { LeaveCriticalSection(&m_csFree); }

    // Holding the data list, PutFree may still be called.
    List* LockData() {
        EnterCriticalSection(&m_csData);
        return &m_listData;
    }
    void UnlockData() { LeaveCriticalSection(&m_csData); }

    // A snapshot for pacing; it may be stale when used.
    int GetDataCount() {
        EnterCriticalSection(&m_csData);
        int n = int(m_listData.size());
        LeaveCriticalSection(&m_csData);
        return n;
    }

private:
    // The list's oldest item, or with newest set its newest, or NULL.
    static T* Take(CRITICAL_SECTION& cs, List& list, bool newest) {
        EnterCriticalSection(&cs);
        T* item = nullptr;
        if (!list.empty()) {
            item = newest ? list.back() : list.front();
            if (newest)
                list.pop_back();
            else
                list.pop_front();
        }
        LeaveCriticalSection(&cs);
        return item;
    }

    NewItemFn m_pfnNewItem;
    DeleteItemFn m_pfnDeleteItem;
    CRITICAL_SECTION m_csData;
    CRITICAL_SECTION m_csFree;
    List m_listData;
    List m_listFree;
};
