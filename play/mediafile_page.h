// CDlgAVMediaFile: the source page that plays a media file with the test-signal library's clip
// decoder and loops it without a gap: a cue thread opens a second decoder on the same file
// shortly before the end, and the producer switches to it at the end.
#pragma once

#include "common/thread.h"
#include "play/av_source_page.h"
#include "play/page_inputs.h"
#include "testsignal/testsignal.h"

class CDlgAVMediaFile : public CAVDataDialog {
public:
    explicit CDlgAVMediaFile(const ISendState* owner);
    ~CDlgAVMediaFile() override;

    int32_t SetFormat(int32_t width, int32_t height, uint32_t fourcc, int32_t rate_num, int32_t rate_den) override;
    int32_t Start() override;
    int32_t Stop() override;
    uint64_t GetCount() override { return 0; }
    void ResetCount() override {}
    int32_t FillFrame(uint8_t* buffer, MediaSample* audio, uint64_t frame) override;
    void ShowCacheCount(uint32_t queued) override;

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override;

private:
    // A new started decoder of the path, or NULL.
    IClipDecoder* OpenDecoder(const wchar_t* path);
    void Cue();
    static DWORD WINAPI CueThread(void* param);

    wchar_t m_szPath[PAGE_PATH_CHARS];  // empty while stopped
    int32_t m_nSequence;
    IClipDecoder* m_pFront;
    IClipDecoder* volatile m_pBack;  // set only by the cue thread, taken only by the producer
    uint64_t m_nFrontFrames;         // frames read from the front decoder
    AUDIO_FORMAT m_audioFormat;
    MediaSample m_wrapper;
    wchar_t m_szText[255];
    TThread_t m_cueThread;
};
