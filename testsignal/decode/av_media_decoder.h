// The clip decoder on FFmpeg: one video item, tried with each decoder kind of the chosen
// sequence, and one audio item; pictures follow the audio clock at the output frame rate.
#pragma once

#include <vector>

#include "cardapi/picturo.h"
#include "testsignal/decode/clip_decoder.h"
#include "testsignal/decode/clip_types.h"

class CAVMediaDecoder : public IClipDecoder {
public:
    CAVMediaDecoder();

    int Release() override;
    int Open(const wchar_t* videoPath, const wchar_t* audioPath, int videoStream, int audioStream) override;
    int Close() override;
    int SetTag(int tag) override;
    int64_t GetDuration() override { return m_nDuration; }
    const BITMAPINFOHEADER* GetVideoFormat(FrameRate_t* nativeRate) override;
    int SetFrameRate(int num, int den) override;
    int SetConvertMode(int mode) override;
    int SetSpeed(float speed) override;
    const AUDIO_FORMAT* GetAudioFormat() override;
    int SetAudioFormat(const AUDIO_FORMAT* format) override;
    int64_t GetPosition() override { return m_nPosition; }
    int Start() override;
    int Seek(int64_t position) override;
    int ReadConverted(MediaSample* video, bool flag, MediaSample* audio) override;
    int ReadFrame(MediaSample* video, MediaSample* audio) override;
    int Stop() override { return CLIP_OK; }
    int GetState() override { return m_nState; }
    int SetVideoModuleSequence(int id) override;
    int GetDecoderKind() override;

protected:
    ~CAVMediaDecoder() override;

private:
    // CLIP_OK with a video item; 0 when the file has no video stream; else the last decoder
    // kind's result.
    int OpenVideo(const wchar_t* path, int stream);
    void OpenAudio(const wchar_t* path, int stream);
    // Positions count frames from the last anchor (Start, Seek, a change of speed), so that
    // rates whose step is not a whole number of ticks do not drift.
    void Anchor(int64_t position);
    int64_t StepsFromAnchor(int64_t frames) const;

    int32_t m_nTag;
    IVideoMediaItem* m_pVideo;
    IAudioMediaItem* m_pAudio;
    int32_t m_nState;
    BITMAPINFOHEADER m_bmiVideo;
    IPicturo2* m_pConverter;
    int32_t m_nConvertMode;
    FrameRate_t m_frNative;
    FrameRate_t m_frOutput;
    const FrameRate_t* m_pStepRate;
    float m_fSpeed;
    AUDIO_FORMAT m_fmtAudio;
    int64_t m_nDuration;
    int64_t m_nPosition;
    int64_t m_nNextPosition;
    std::vector<int> m_vecDecoderKinds;
    int64_t m_nAnchor;
    int64_t m_nFramesSinceAnchor;
};
