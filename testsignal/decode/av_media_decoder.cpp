/*
 * Plays a clip by pairing a video item and an audio item, either of which may be absent, on one
 * computed timeline. Open builds the items, Start hands them the output rate and format, Seek
 * places them, and each ReadFrame reads the sound first, then asks for the picture at the sound's
 * time. ReadConverted adds a conversion into the caller's picture. Settings take effect at
 * different points: the decoder sequence at Open, the audio format at Start, the speed from the
 * next step on.
 */
#include "testsignal/decode/av_media_decoder.h"

#include <new>

#include "cardapi/fourcc.h"
#include "testsignal/decoder_sequences.h"
#include "testsignal/decode/ff_audio_item.h"
#include "testsignal/decode/ff_video_item.h"
#include "testsignal/zeroed_new.h"

namespace {

constexpr int kSoftware = 256;
// OpenVideo's result for a file without a video stream to decode.
constexpr int kNoVideo = 0;

bool IsSet(const FrameRate_t& r) { return r.num != 0 && r.den != 0; }

}  // namespace

IClipDecoder* CreateClipDecoder() { return NewZeroed<CAVMediaDecoder>(); }

// m_pStepRate points into the object itself, so a copied object would follow the rate of its
// source.
CAVMediaDecoder::CAVMediaDecoder()
    : m_nTag(0), m_pVideo(nullptr), m_pAudio(nullptr), m_nState(CLIP_STATE_CLOSED), m_bmiVideo(),
      m_pConverter(Picturo2_CreateInstance()), m_nConvertMode(4), m_pStepRate(&m_frOutput), m_fSpeed(1.0f),
      m_fmtAudio(), m_nDuration(0), m_nPosition(0), m_nNextPosition(0), m_vecDecoderKinds{kSoftware}, m_nAnchor(0),
      m_nFramesSinceAnchor(0) {}

CAVMediaDecoder::~CAVMediaDecoder() {
    Close();
    if (m_pConverter) m_pConverter->Release();
}

int CAVMediaDecoder::Release() {
    delete this;
    return 0;
}

// Only the items, the picture format and the state are reset; rate, speed, convert mode and
// decoder kinds stay for the next Open.
int CAVMediaDecoder::Close() {
    if (m_pVideo) m_pVideo->Release();
    if (m_pAudio) m_pAudio->Release();
    m_pVideo = nullptr;
    m_pAudio = nullptr;
    m_bmiVideo = BITMAPINFOHEADER();
    m_nState = CLIP_STATE_CLOSED;
    return CLIP_OK;
}

int CAVMediaDecoder::OpenVideo(const wchar_t* path, int stream) {
    CFF_Demuxer* d = new (std::nothrow) CFF_Demuxer;
    if (!d) return CLIP_E_FAIL;
    // Stays in force when the demuxer cannot open the stream, so that Open can go on with the
    // sound alone.
    int result = kNoVideo;
    if (d->Open(path, stream) == CLIP_OK) {
        // The kinds share one demuxer and the first that opens wins. A failed item is released
        // without the demuxer, which the next kind still needs.
        for (int kind : m_vecDecoderKinds) {
            CFF_VideoItem* item = new (std::nothrow) CFF_VideoItem;
            result = item ? item->OpenDecoder(d, kind) : CLIP_E_FAIL;
            if (result == CLIP_OK) {
                m_pVideo = item;
                break;
            }
            if (item) item->Release();
        }
    }
    // With no item to use it, the demuxer is deleted here; after a success it is left to the item.
    if (!m_pVideo) {
        delete d;
        return result;
    }
    d->CompleteDuration();
    m_pVideo->GetVideoFormat(&m_bmiVideo, &m_frNative);
    return CLIP_OK;
}

void CAVMediaDecoder::OpenAudio(const wchar_t* path, int stream) {
    CFF_AudioItem* item = new (std::nothrow) CFF_AudioItem;
    if (!item) return;
    if (item->Open(path, stream) != CLIP_OK) {
        item->Release();
        return;
    }
    m_pAudio = item;
    // The file's own format replaces an earlier SetAudioFormat, so a caller's choice has to be set
    // between Open and Start.
    m_fmtAudio = *item->GetFormat();
}

int CAVMediaDecoder::Open(const wchar_t* videoPath, const wchar_t* audioPath, int videoStream, int audioStream) {
    Close();
    // A successful Open leaves this state standing; Start moves it on.
    m_nState = CLIP_STATE_OPENING;
    // A video stream that no decoder kind decodes fails the clip, even with its sound.
    const int video = videoPath && *videoPath ? OpenVideo(videoPath, videoStream) : kNoVideo;
    if (video != CLIP_OK && video != kNoVideo) {
        m_nState = CLIP_STATE_FAILED;
        return video;
    }
    if (audioPath && *audioPath) OpenAudio(audioPath, audioStream);
    if (!m_pVideo && !m_pAudio) {
        m_nState = CLIP_STATE_FAILED;
        return CLIP_E_NO_MEDIA;
    }
    // The shorter item sets the clip's length: 10 s of pictures with 8 s of sound make 8 s.
    // Without a positive duration the clip fails.
    int64_t duration = INT64_MAX;
    for (IMediaItem* item : {static_cast<IMediaItem*>(m_pVideo), static_cast<IMediaItem*>(m_pAudio)})
        if (item && item->GetDuration() < duration) duration = item->GetDuration();
    if (duration <= 0) {
        m_nState = CLIP_STATE_FAILED;
        return CLIP_E_FAIL;
    }
    m_nDuration = duration;
    return CLIP_OK;
}

int CAVMediaDecoder::SetTag(int tag) {
    m_nTag = tag;
    return CLIP_OK;
}

const BITMAPINFOHEADER* CAVMediaDecoder::GetVideoFormat(FrameRate_t* nativeRate) {
    if (!m_pVideo) return nullptr;
    if (nativeRate) *nativeRate = m_frNative;
    return &m_bmiVideo;
}

int CAVMediaDecoder::SetFrameRate(int num, int den) {
    m_frOutput.Set(uint32_t(num), uint32_t(den));
    return CLIP_OK;
}

int CAVMediaDecoder::SetConvertMode(int mode) {
    m_nConvertMode = mode;
    return CLIP_OK;
}

// Anchoring first keeps the time already played at its old speed. At 25 pictures a second, 50
// frames reach 2 s; at double speed the next step adds 0.08 s, where recounting all 51 frames
// would jump to 4.08 s.
int CAVMediaDecoder::SetSpeed(float speed) {
    Anchor(m_nNextPosition);
    m_fSpeed = speed;
    return CLIP_OK;
}

const AUDIO_FORMAT* CAVMediaDecoder::GetAudioFormat() { return m_pAudio ? m_pAudio->GetFormat() : nullptr; }

int CAVMediaDecoder::SetAudioFormat(const AUDIO_FORMAT* format) {
    if (format) m_fmtAudio = *format;
    return CLIP_OK;
}

int CAVMediaDecoder::SetVideoModuleSequence(int id) {
    const int* kinds = nullptr;
    const int count = VideoSequenceKinds(id, &kinds);
    // An id without kinds falls back to software, so the list is not left empty for OpenVideo.
    if (count > 0)
        m_vecDecoderKinds.assign(kinds, kinds + count);
    else
        m_vecDecoderKinds = {kSoftware};
    return CLIP_OK;
}

int CAVMediaDecoder::GetDecoderKind() { return m_pVideo ? m_pVideo->GetDecoderKind() : kSoftware; }

void CAVMediaDecoder::Anchor(int64_t position) {
    m_nAnchor = position;
    m_nFramesSinceAnchor = 0;
}

int64_t CAVMediaDecoder::StepsFromAnchor(int64_t frames) const {
    FrameRate_t rate;  // 25/1 when the driving rate has a zero field
    if (IsSet(*m_pStepRate)) rate = *m_pStepRate;
    // The whole distance is computed and truncated once, not frame by frame: 30 frames at
    // 30000/1001 and speed 1 are 1.001 s.
    return int64_t(double(frames) * double(kTicksPerSecond) * rate.den / rate.num * double(m_fSpeed));
}

int CAVMediaDecoder::Start() {
    m_pStepRate = &m_frOutput;
    if (m_pVideo) {
        // Without a usable output rate the clip steps at the file's native rate, and the video
        // item is given none.
        if (IsSet(m_frOutput))
            m_pVideo->SetFrameRate(&m_frOutput);
        else
            m_pStepRate = &m_frNative;
        m_pVideo->Start();
    }
    if (m_pAudio) {
        m_pAudio->SetOutputFormat(&m_fmtAudio);
        m_pAudio->Start();
    }
    // Start discards the position, so a Seek meant to choose the first frame has to come after it.
    m_nPosition = m_nNextPosition = -1;
    Anchor(-1);
    m_nState = CLIP_STATE_STARTED;
    return CLIP_OK;
}

int CAVMediaDecoder::Seek(int64_t position) {
    if (m_pVideo) m_pVideo->Seek(position);
    if (m_pAudio) m_pAudio->Seek(position);
    m_nPosition = m_nNextPosition = position;
    Anchor(position);
    return CLIP_OK;
}

int CAVMediaDecoder::ReadFrame(MediaSample* video, MediaSample* audio) {
    m_nPosition = m_nNextPosition;
    int64_t wanted = m_nPosition;
    int result = 0;
    if (audio) {
        // At a speed other than 1 the sound is silence, still reported as read, and the audio item
        // does not advance.
        if (!m_pAudio || m_fSpeed != 1.0f) {
            for (int i = 0; i < MEDIASAMPLE_MAX_PLANES; ++i)
                if (audio->planes[i]) ZeroMemory(audio->planes[i], audio->plane_bytes[i]);
        } else {
            m_pAudio->ReadSamples(audio);
            // The sound's own time picks the picture; -1 means it has none and the clip position
            // serves.
            wanted = audio->pts_start == -1 ? m_nPosition : audio->pts_start;
        }
        audio->pts_start = m_nPosition;
        audio->tag = uint32_t(m_nTag);
        result |= CLIP_READ_AUDIO;
    }
    if (m_pVideo && video) {
        // pts_start carries the wanted time into GetFrame; afterwards it is overwritten with the
        // clip position, which the audio sample carries too.
        video->pts_start = wanted;
        if (m_pVideo->GetFrame(video) == CLIP_OK) {
            video->pts_start = m_nPosition;
            video->tag = uint32_t(m_nTag);
            result |= CLIP_READ_VIDEO;
        }
    }
    // The first read after an anchor is at the anchor itself, the second one step later. The
    // position advances even when no picture came.
    m_nNextPosition = m_nAnchor + StepsFromAnchor(++m_nFramesSinceAnchor);
    return result;
}

int CAVMediaDecoder::ReadConverted(MediaSample* video, bool flag, MediaSample* audio) {
    MediaSample local;
    int result = ReadFrame(&local, audio);
    if (!(result & CLIP_READ_VIDEO) || !m_pVideo || !video) return result;
    const bool native = video->width == m_bmiVideo.biWidth && video->height == m_bmiVideo.biHeight &&
                        video->fourcc == m_bmiVideo.biCompression;
    // Modes 0 and 1 initialise the target before converting, unless size and format already match
    // the source.
    if (!native && (m_nConvertMode == 0 || m_nConvertMode == 1))
        Picturo2_InitData(video->planes, video->strides, video->fourcc, video->width, video->height, 0, 0, 255);
    // A failed conversion withdraws only the picture; sound read in the same call is still
    // reported.
    if (!m_pConverter || m_pConverter->ConvertSample(&local, video, m_nConvertMode, flag ? 1 : 0, 6, 0) != PICTURO_OK)
        return result & ~CLIP_READ_VIDEO;
    video->pts_start = local.pts_start;
    video->pts_end = local.pts_end;
    video->tag = local.tag;
    return result;
}
