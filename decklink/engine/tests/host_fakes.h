// Host-side objects for the engine's tests: a memory allocator that counts its buffers and can
// refuse them, a timecode object and the three callbacks, doing nothing; all count their
// references, and the calls made into them once the host has marked them gone (as a host that
// frees them would).
#pragma once

#include <cstdlib>

#include "DeckLinkAPI.h"

// The count starts at 1 for the test's own reference, and reaching 0 deletes nothing. A test can
// therefore keep these objects on the stack and still read their counts after the engine has let
// go.
template <class I>
class CountedHostObject_t : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        Called();
        *ppv = nullptr;
        // No interface is handed out, so the count stays as it was.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        Called();
        return ULONG(InterlockedIncrement(&m_nRef));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        Called();
        return ULONG(InterlockedDecrement(&m_nRef));
    }
    LONG Refs() const { return m_nRef; }
    // The object stays usable memory, so a late call is counted where a host's freed object might
    // crash.
    void MarkGone() { InterlockedExchange(&m_nGone, 1); }
    LONG CallsAfterGone() const { return m_nAfterGone; }

protected:
    // Every method of the object's, on entry.
    void Called() {
        // Interlocked because calls may come from several threads at once.
        if (m_nGone) InterlockedIncrement(&m_nAfterGone);
    }

private:
    volatile LONG m_nRef = 1;
    volatile LONG m_nGone = 0;
    volatile LONG m_nAfterGone = 0;
};

// Counts buffers given and taken back, so a test can find one that was not returned: two allocated
// and one released leave Outstanding at 1. These counts are plain ints, unlike the reference
// count.
class CTestAllocator : public CountedHostObject_t<IDeckLinkMemoryAllocator> {
public:
    HRESULT STDMETHODCALLTYPE AllocateBuffer(unsigned int size, void** buffer) override {
        Called();
        // Stored before the refusal, so a test can read the size even when no buffer was given.
        m_nLastSize = size;
        *buffer = m_bRefuse ? nullptr : malloc(size);
        // A refused or failed allocation is not counted and leaves Outstanding alone.
        if (!*buffer) return E_OUTOFMEMORY;
        ++m_nAllocated;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(void* buffer) override {
        Called();
        free(buffer);
        // Counts calls, not buffers: a null pointer is harmless to free but would still lower
        // Outstanding.
        ++m_nReleased;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Decommit() override { return S_OK; }
    int Outstanding() const { return m_nAllocated - m_nReleased; }

    bool m_bRefuse = false;
    int m_nAllocated = 0;
    int m_nReleased = 0;
    unsigned int m_nLastSize = 0;
};

// Has no time to give. The methods that return E_NOTIMPL leave their outputs unwritten, so a
// caller must check the result before reading them.
class CTestTimecode : public CountedHostObject_t<IDeckLinkTimecode> {
public:
    BMDTimecodeBCD STDMETHODCALLTYPE GetBCD() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetComponents(unsigned char*, unsigned char*, unsigned char*, unsigned char*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetString(BSTR*) override { return E_NOTIMPL; }
    BMDTimecodeFlags STDMETHODCALLTYPE GetFlags() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetTimecodeUserBits(BMDTimecodeUserBits*) override { return E_NOTIMPL; }
};

// Takes no reference to the frame it is passed, so it does not disturb a test's count of frame
// references.
class CTestVideoCallback : public CountedHostObject_t<IDeckLinkVideoOutputCallback> {
public:
    HRESULT STDMETHODCALLTYPE ScheduledFrameCompleted(IDeckLinkVideoFrame*, BMDOutputFrameCompletionResult) override {
        Called();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ScheduledPlaybackHasStopped() override {
        Called();
        return S_OK;
    }
};

class CTestAudioCallback : public CountedHostObject_t<IDeckLinkAudioOutputCallback> {
public:
    // Supplies no samples; success here says only that the call arrived.
    HRESULT STDMETHODCALLTYPE RenderAudioSamples(BOOL) override {
        Called();
        return S_OK;
    }
};

class CTestPreviewCallback : public CountedHostObject_t<IDeckLinkScreenPreviewCallback> {
public:
    HRESULT STDMETHODCALLTYPE DrawFrame(IDeckLinkVideoFrame*) override {
        Called();
        return S_OK;
    }
};
