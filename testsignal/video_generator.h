// The video generator: colour bars, the bitmap test pattern, still images and the synthetic
// fills, in the output size and packed FOURCC given at Init.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "cardapi/mediasample.h"
#include "testsignal/testsignal.h"
#include "testsignal/video_fills.h"

class CVideoGenerator : public IVideoGenerator {
public:
    CVideoGenerator();
    ~CVideoGenerator() override;

    int Release() override;
    bool Init(int width, int height, uint32_t fourcc) override;
    bool CheckImageFile(const wchar_t* path, int, int) override;
    bool LoadImage(const wchar_t* path) override;
    void SetPattern(int id) override;
    void ResetPattern() override;
    bool GetFrame(uint8_t* dst, int width, int height) override;
    int GetPattern() override { return m_nPattern; }

private:
    void SwapPictures();
    bool DrawBars(int id);

    std::atomic<VideoFillProc> m_pfnFill{nullptr};
    // A fill pattern was chosen in a FOURCC that the fills do not know.
    std::atomic<bool> m_bFillRefused{false};
    std::atomic<int> m_nPattern{0};
    std::mutex m_mtxSample;
    MediaSample* m_pFront = nullptr;
    MediaSample* m_pBack = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    uint32_t m_nFourCC = 0;
};
