// The audio generator: test signals and WAV files in a loop, 48 kHz, 16 or 24 bits, planar.
#pragma once

#include <atomic>
#include <cstdint>

#include "service/lock.h"
#include "testsignal/audio_fills.h"
#include "testsignal/media_types.h"
#include "testsignal/testsignal.h"
#include "testsignal/wav_reader.h"

class CAudioGenerator : public IAudioGenerator {
public:
    CAudioGenerator();
    ~CAudioGenerator() override;

    int Release() override;
    bool Init(int sampleRate, int bitsPerSample, double levelDb) override;
    bool CheckWaveFile(const wchar_t* path) override;
    bool SetWaveFile(const wchar_t* path) override;
    void SetSignalType(int type) override;
    void Reset() override;
    void Fill(uint8_t** planes, int* planeBytes, int channels, int samples, int frequencyHz) override;

    int Amplitude() const { return m_nAmplitude; }

private:
    // Reads n samples of the WAV file into planes 0 and (when channels > 1) 1.
    void FillFromWave(uint8_t** planes, int channels, int samples);
    // Reads `bytes` bytes of sample data from the counter on, looping at the data's end.
    void ReadLooped(uint8_t* dst, uint32_t bytes);

    int m_nSampleRate;
    int m_nBitsPerSample;
    double m_dLevelDb;
    int m_nAmplitude;
    TLock_t m_csReader;
    CWavReader* m_pWavReader;
    Buffer_t* m_pScratch;
    std::atomic<uint32_t> m_nCounter;
    std::atomic<AudioFillProc> m_pfnFill;
    std::atomic<int> m_nSignalType;
};

// A WAV file that playback accepts: 48 kHz PCM (tag 1), 1 or 2 channels of 16 or 24 bits,
// frames of channels x bits / 8 bytes, and at least one frame of data. The reader is left open.
bool OpenPlayableWave(const wchar_t* path, CWavReader* reader);
