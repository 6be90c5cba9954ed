// Host-side objects for the engine's tests: a memory allocator that counts its buffers and can
// refuse them, a timecode object and the three callbacks, doing nothing; all count their
// references.
#pragma once

#include <cstdlib>

#include "DeckLinkAPI.h"

template <class I>
class CountedHostObject_t : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_nRef)); }
    LONG Refs() const { return m_nRef; }

private:
    volatile LONG m_nRef = 1;
};

class CTestAllocator : public CountedHostObject_t<IDeckLinkMemoryAllocator> {
public:
    HRESULT STDMETHODCALLTYPE AllocateBuffer(unsigned int size, void** buffer) override {
        m_nLastSize = size;
        *buffer = m_bRefuse ? nullptr : malloc(size);
        if (!*buffer) return E_OUTOFMEMORY;
        ++m_nAllocated;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(void* buffer) override {
        free(buffer);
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

class CTestVideoCallback : public CountedHostObject_t<IDeckLinkVideoOutputCallback> {
public:
    HRESULT STDMETHODCALLTYPE ScheduledFrameCompleted(IDeckLinkVideoFrame*, BMDOutputFrameCompletionResult) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ScheduledPlaybackHasStopped() override { return S_OK; }
};

class CTestAudioCallback : public CountedHostObject_t<IDeckLinkAudioOutputCallback> {
public:
    HRESULT STDMETHODCALLTYPE RenderAudioSamples(BOOL) override { return S_OK; }
};

class CTestPreviewCallback : public CountedHostObject_t<IDeckLinkScreenPreviewCallback> {
public:
    HRESULT STDMETHODCALLTYPE DrawFrame(IDeckLinkVideoFrame*) override { return S_OK; }
};
