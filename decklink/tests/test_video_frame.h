// A video frame of the tests' own over a byte buffer, of any size and pixel format: what a host
// hands the server when its frames are not the server's.
#pragma once

#include <windows.h>

#include <vector>

#include "DeckLinkAPI.h"

namespace dlktest {

class CTestVideoFrame_t : public IDeckLinkVideoFrame {
public:
    CTestVideoFrame_t(long width, long height, long rowBytes, BMDPixelFormat format)
        : m_width(width), m_height(height), m_rowBytes(rowBytes), m_format(format),
          m_bytes(size_t(rowBytes) * size_t(height)) {}
    virtual ~CTestVideoFrame_t() = default;
    BYTE* Line(long y) { return m_bytes.data() + size_t(y) * size_t(m_rowBytes); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_ref)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_ref)); }
    long STDMETHODCALLTYPE GetWidth() override { return m_width; }
    long STDMETHODCALLTYPE GetHeight() override { return m_height; }
    long STDMETHODCALLTYPE GetRowBytes() override { return m_rowBytes; }
    BMDPixelFormat STDMETHODCALLTYPE GetPixelFormat() override { return m_format; }
    BMDFrameFlags STDMETHODCALLTYPE GetFlags() override { return bmdFrameFlagDefault; }
    HRESULT STDMETHODCALLTYPE GetBytes(void** buffer) override;
    HRESULT STDMETHODCALLTYPE GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode** timecode) override;
    HRESULT STDMETHODCALLTYPE GetAncillaryData(IDeckLinkVideoFrameAncillary** ancillary) override;

private:
    volatile LONG m_ref = 1;  // lives on the test's stack
    long m_width, m_height, m_rowBytes;
    BMDPixelFormat m_format;
    std::vector<BYTE> m_bytes;
};

}  // namespace dlktest
