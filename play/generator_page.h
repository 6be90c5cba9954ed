// CDlgAVGenerator: the source page of test patterns and test tones, made with the test-signal
// library's video and audio generators.
#pragma once

#include "play/av_source_page.h"
#include "play/page_inputs.h"
#include "service/lock.h"
#include "testsignal/testsignal.h"

// Numbers the operator may type: the level in dB below full scale and the tone in Hz.
enum {
    GENERATOR_LEVEL_MIN = 0,
    GENERATOR_LEVEL_MAX = 90,  // 16-bit samples: deeper is below one step, silence
    GENERATOR_TONE_MIN = 1,
    GENERATOR_TONE_MAX = 24000,
};

class CDlgAVGenerator : public CAVDataDialog {
public:
    explicit CDlgAVGenerator(const ISendState* owner);
    ~CDlgAVGenerator() override;

    int32_t SetFormat(int32_t width, int32_t height, uint32_t fourcc, int32_t rate_num, int32_t rate_den) override;
    int32_t Start() override;
    int32_t Stop() override;
    uint64_t GetCount() override;
    void ResetCount() override;
    int32_t FillFrame(uint8_t* buffer, MediaSample* audio, uint64_t frame) override;
    void ShowCacheCount(uint32_t queued) override;

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override;

private:
    void ApplyPattern();
    bool ApplySignal();
    // The number in an edit within [min, max], else a message naming the fault; false then.
    bool ReadNumber(int id, int min, int max, int message, int* value);
    // The path of an edit when it fits the page's buffer, else a message; false then.
    bool ReadPath(int id, wchar_t (&path)[PAGE_PATH_CHARS]);
    void OnSelectionChange(int id);

    IVideoGenerator* m_pVideo;
    IAudioGenerator* m_pAudio;
    TLock_t m_lock;  // the generators, between the window thread and the producer
    volatile uint64_t m_nCount;
    volatile LONG m_bPatternChanged;
    int32_t m_nTone;
};
