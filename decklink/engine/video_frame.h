// CZRMutableVideoFrame: a frame buffer with its geometry, pixel format, flags, timecode and
// ancillary data. Frames made for a host return to their engine's frame pool on the last
// Release; the engine's own pictures (no pool) are deleted then.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DeckLinkAPI.h"

class CFramePool_t;

class CZRMutableVideoFrame : public IDeckLinkMutableVideoFrame {
public:
    // A frame of a host, which goes back to pool, or of the engine itself (no pool).
    explicit CZRMutableVideoFrame(CFramePool_t* pool = nullptr);
    virtual ~CZRMutableVideoFrame();
    CZRMutableVideoFrame(const CZRMutableVideoFrame&) = delete;
    CZRMutableVideoFrame& operator=(const CZRMutableVideoFrame&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    long STDMETHODCALLTYPE GetWidth() override { return m_nWidth; }
    long STDMETHODCALLTYPE GetHeight() override { return m_nHeight; }
    long STDMETHODCALLTYPE GetRowBytes() override { return m_nRowBytes; }
    BMDPixelFormat STDMETHODCALLTYPE GetPixelFormat() override { return m_nPixelFormat; }
    BMDFrameFlags STDMETHODCALLTYPE GetFlags() override { return m_nFlags; }
    HRESULT STDMETHODCALLTYPE GetBytes(void** buffer) override;
    HRESULT STDMETHODCALLTYPE GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** timecode) override;
    HRESULT STDMETHODCALLTYPE GetAncillaryData(IDeckLinkVideoFrameAncillary** ancillary) override;
    HRESULT STDMETHODCALLTYPE SetFlags(BMDFrameFlags flags) override;
    HRESULT STDMETHODCALLTYPE SetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode* timecode) override;
    HRESULT STDMETHODCALLTYPE SetTimecodeFromComponents(BMDTimecodeFormat format, unsigned char hours,
                                                        unsigned char minutes, unsigned char seconds,
                                                        unsigned char frames, BMDTimecodeFlags flags) override;
    HRESULT STDMETHODCALLTYPE SetAncillaryData(IDeckLinkVideoFrameAncillary* ancillary) override;
    HRESULT STDMETHODCALLTYPE SetTimecodeUserBits(BMDTimecodeFormat format, BMDTimecodeUserBits bits) override;

    // A buffer of row bytes x height + 256 bytes, from the allocator when one is given (the
    // frame then holds a reference to it). E_INVALIDARG for a pixel format outside the four or
    // a geometry whose line does not fit the row bytes or whose size does not fit 31 bits, with
    // the frame unchanged; E_OUTOFMEMORY when no buffer could be had (the frame then has none).
    HRESULT AllocBuffer(int width, int height, int row_bytes, BMDPixelFormat format, BMDFrameFlags flags,
                        IDeckLinkMemoryAllocator* allocator);
    // A heap buffer of at least size bytes: kept when it holds enough and came from the heap.
    // The flags become 0. E_INVALIDARG when row bytes x height does not fit size bytes, with
    // the frame unchanged; E_OUTOFMEMORY when the heap has no buffer (the frame then has none).
    HRESULT ResizeBuffer(int64_t size, int width, int height, int row_bytes, BMDPixelFormat format);
    // Returns the buffer to its allocator (dropping the allocator) or to the heap.
    void FreeBuffer();

    // The last owner's timecode, user bits and ancillary data let go of: a frame back in its
    // pool carries nothing of its host's but its buffer.
    void ForgetHostData();

    uint8_t* Bytes() const { return m_pBuffer; }
    uint32_t Capacity() const { return m_nCapacity; }
    IDeckLinkMemoryAllocator* Allocator() const { return m_pAllocator; }
    // A pooled frame given out again starts with one reference.
    void ResetReference() { m_nRef = 1; }

private:
    volatile LONG m_nRef;
    CFramePool_t* m_pPool;  // not counted: the pool counts the frames it has out
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nRowBytes;
    uint8_t* m_pBuffer;
    uint32_t m_nCapacity;
    BMDPixelFormat m_nPixelFormat;
    BMDFrameFlags m_nFlags;
    IDeckLinkMemoryAllocator* m_pAllocator;
    IDeckLinkVideoFrameAncillary* m_pAncillary;
    // The timecode: the host's object of SetTimecode, or the components of
    // SetTimecodeFromComponents, whichever came last, in the format it was given in.
    IDeckLinkTimecode* m_pTimecode;
    bool m_bTimecodeComponents;
    unsigned char m_timecodeComponents[4];
    BMDTimecodeFlags m_nTimecodeFlags;
    BMDTimecodeFormat m_nTimecodeFormat;
    BMDTimecodeUserBits m_nTimecodeUserBits;
};
