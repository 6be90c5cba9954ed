// CPictureConverter: turns a decoded frame whose pixel format has no FOURCC into the nearest
// format the kit takes (DecodedPictureFormat), and full-range Y'CbCr into limited range, in
// place, in one libswscale pass. The scaling context and the pool of picture buffers are made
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

    // A limited-range frame with a FOURCC stays as it is; any other is replaced by its
    // converted picture, limited range, with the same other properties. False, leaving the
    // frame as it was, when its format can be neither handed out nor converted or memory runs
    // out.
    bool Convert(AVFrame* frame);
    // Frees the context and the pool (pictures handed out keep their buffers).
    void Reset();

private:
    bool Prepare(const AVFrame* frame, int target, bool full);

    SwsContext* m_pSws;
    AVBufferPool* m_pPool;
    AVFrame* m_pOut;
    int m_nFormat;
    int m_nWidth;
    int m_nHeight;
    bool m_bFull;
};
