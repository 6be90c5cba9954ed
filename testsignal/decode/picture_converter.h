// CPictureConverter: turns a decoded frame whose pixel format has no FOURCC into the nearest
// format the kit takes (DecodedPictureFormat), full-range Y'CbCr into limited range, and lines
// stored bottom-up into top-down ones, in place, in one pass: libswscale's, or a copy when only
// the order of the lines changes. The scaling context and the pool of picture buffers are made
// for the first frame that needs them and made again whenever the frames change their format,
// size or range.
#pragma once

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

struct SwsContext;

class CPictureConverter {
public:
    CPictureConverter();
    ~CPictureConverter();
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;

    // A frame with a FOURCC in limited range (or grey) whose lines run top-down stays as it
    // is; any other is replaced by a top-down picture with the same other properties: its
    // conversion, limited range, or, when only the order of its lines is wrong, its copy.
    // False, leaving the frame as it was, when its format can be neither handed out nor
    // converted or memory runs out.
    bool Convert(AVFrame* frame);
    // Frees the context and the pool (pictures handed out keep their buffers).
    void Reset();

private:
    bool Prepare(const AVFrame* frame, int target, bool full, bool copy);
    bool MakeScaler(const AVFrame* frame, int target, bool full);

    SwsContext* m_pSws;
    AVBufferPool* m_pPool;
    AVFrame* m_pOut;
    int m_nFormat;
    int m_nWidth;
    int m_nHeight;
    bool m_bFull;
};
