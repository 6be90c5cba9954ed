// CPicturePool_t: the engine's own pictures of an output's layout, for the frames it converts
// (or flips) as it sends them and the copies of shown frames for the preview. A few are in use
// at a time (the one being sent, the one on the card, the one the preview draws); they are
// reused, and one that a preview callback keeps is left to the host and replaced.
#pragma once

#include <cstdint>
#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/engine/engine_lock.h"
#include "service/videostandard.h"

class CZRMutableVideoFrame;

class CPicturePool_t {
public:
    CPicturePool_t() = default;
    ~CPicturePool_t();
    CPicturePool_t(const CPicturePool_t&) = delete;
    CPicturePool_t& operator=(const CPicturePool_t&) = delete;

    // False when the lock could not be made.
    bool Init() { return m_lock.Init(); }
    // An 8-bit UYVY picture of layout with room for a whole block; NULL without memory.
    CZRMutableVideoFrame* Take(const FRAME_LAYOUT& layout);
    // A picture of frame's size, line length and pixel format with a copy of its bytes; NULL
    // without memory, or when the frame has no bytes.
    CZRMutableVideoFrame* Copy(IDeckLinkVideoFrame* frame);
    // A taken picture back; one that someone else still holds is theirs from now on.
    void Give(CZRMutableVideoFrame* picture);
    // The pictures made and not given up, in use or free.
    int Count();

private:
    CZRMutableVideoFrame* TakeSized(int64_t size, int width, int height, int row_bytes, BMDPixelFormat format);

    CEngineLock_t m_lock;
    std::vector<CZRMutableVideoFrame*> m_free;
    int m_nMade = 0;
};
