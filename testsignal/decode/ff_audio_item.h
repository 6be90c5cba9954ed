// The audio decoding item: decodes a file's audio stream, resamples it to the caller's format
// and hands out exactly the samples of each request on its own clock, with silence before the
// first samples and after the last, dropping of samples before the clock, and resync.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "testsignal/decode/clip_types.h"
#include "testsignal/decode/decoder_feed.h"

class CFF_AudioItem : public IAudioMediaItem {
public:
    CFF_AudioItem();
    ~CFF_AudioItem() override;

    int Release() override;
    // 1, -2, -3, -4, -5, -6 or -7.
    int Open(const wchar_t* path, int streamIndex) override;
    int Close() override;
    int64_t GetDuration() override;
    int64_t GetPosition() override;
    int Start() override;
    int Seek(int64_t position90k) override;
    int Stop() override { return CLIP_OK; }
    int GetState() override { return m_nState; }
    const AUDIO_FORMAT* GetFormat() override { return &m_fmtSource; }
    int SetOutputFormat(const AUDIO_FORMAT* format) override;
    int ReadSamples(MediaSample* dst) override;

private:
    int OpenStream(const wchar_t* path, int streamIndex);
    // 1 when a frame was received (its samples may be none), -1 at the end of the file.
    int DecodeNext();
    void TakeFrame();
    void EmptyHeld();
    int AppendDirect();
    int AppendResampled();
    bool MakeResampler();
    int OutputRate() const { return m_fmtOutput.sampleRate; }
    int64_t HeldStart() const;
    void DropHeld(int count);
    void Advance(int64_t samples) { m_nPositionSamples += samples; }
    // Writes `count` samples of the held planes from `from` on, or silence when from < 0, into
    // dst at sample `at`.
    void Put(MediaSample* dst, int at, int from, int count) const;

    AVFormatContext* m_pFormat;
    AVCodecContext* m_pCodec;
    AVFrame* m_pFrame;
    AVStream* m_pStream;
    int m_nState;
    AUDIO_FORMAT m_fmtOutput;
    int m_nBytesPerSample;
    SwrContext* m_pResampler;
    AUDIO_FORMAT m_fmtSource;
    // The clock: m_nPosition = m_nPositionAnchor + m_nPositionSamples output samples.
    int64_t m_nPositionAnchor;
    int64_t m_nPositionSamples;
    int64_t m_nNextPts;
    bool m_bSynced;
    MediaSample m_held;
    int m_nHeldCapacity;     // samples the held planes take
    int64_t m_nHeldAnchor;   // time of the first sample of the decoded frame held
    int64_t m_nHeldDropped;  // samples taken from the front since then
    CDecoderFeed m_feed;
    bool m_bPlanarOutput;
};
