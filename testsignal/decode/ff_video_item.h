// The video decoding item: decodes a demuxer's video stream with a hardware or the software
// decoder, keeps the two newest pictures and picks the one nearest to a wanted time.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

#include "testsignal/decode/clip_types.h"
#include "testsignal/decode/decoder_feed.h"
#include "testsignal/decode/ff_demuxer.h"
#include "testsignal/decode/picture_converter.h"

class CFF_VideoItemBase : public IVideoMediaItem {
public:
    int64_t GetDuration() override;
    int64_t GetPosition() override { return m_nPosition; }
    int Seek(int64_t position90k) override;
    int GetState() override { return 1; }
    int GetVideoFormat(BITMAPINFOHEADER* out, FrameRate_t* nativeRate) override;
    int SetFrameRate(const FrameRate_t* rate) override;
    int GetFrame(MediaSample* sample) override;
    int GetDecoderKind() override { return m_nDecoderKind; }

    virtual int OpenWithDemuxer(CFF_Demuxer* d) = 0;
    // Gives the pictures' frames back and empties the decoder; decode state 0.
    virtual void Flush() = 0;
    // 1 when a new picture is in m_pCur, 0 when none comes.
    virtual int DecodeNext() = 0;

protected:
    CFF_VideoItemBase();
    ~CFF_VideoItemBase() override;

    CFF_Demuxer* m_pDemuxer;
    int m_nDecoderKind;
    int m_nDecodeState;
    MediaSample* m_pPrev;
    MediaSample* m_pCur;
    FrameRate_t m_frNative;
    FrameRate_t m_frOutput;
    uint32_t m_nFourCC;
    int64_t m_nPosition;
    int64_t m_nStep;
    int64_t m_nNextPts;
    int64_t m_nFrameDuration;
};

class CFF_VideoItem : public CFF_VideoItemBase {
public:
    CFF_VideoItem();
    ~CFF_VideoItem() override;

    int Release() override;
    int Open(const wchar_t* path, int streamIndex) override;
    int Close() override;
    int Start() override;
    int Stop() override;
    int OpenWithDemuxer(CFF_Demuxer* d) override;
    void Flush() override;
    int DecodeNext() override;
    // 1; -1 (no decoder name for a hardware kind), -6, -7, or, when the decoder gives no
    // picture, -8 (the stream has no size either) or -9; -10 when its pictures can be neither
    // handed out nor converted. Owns d on success only.
    virtual int OpenDecoder(CFF_Demuxer* d, int kind);

private:
    // Decodes up to the first good picture within as many packets as DecodeNext reads for one,
    // learns the size when the stream had none and the picture's pixel format, and rewinds.
    bool ProbeFirstPicture(CFF_Demuxer* d, int* format);
    // Reads the demuxer's next packet into p for the decoder; INPUT_STOP after `limit` packets.
    int ReadInto(AVPacket* p, int* packets, int limit);
    AVRational TimeBase() const;
    // The decoded picture's time from the start of the file into t; false for a picture that
    // ends before the clip starts, which is not part of it (a decoder that ignores the packets'
    // discard flag hands out those that an edit list puts there).
    bool PictureTime(const AVFrame* f, int64_t* t);
    void GiveBack(MediaSample* record);

    AVCodecContext* m_pCodec;
    std::vector<AVFrame*> m_vecFramePool;
    CDecoderFeed m_feed;
    CPictureConverter m_converter;
};
