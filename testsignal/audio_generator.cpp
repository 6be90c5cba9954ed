/*
 * Fills planar audio buffers from a calculated signal or a looped WAV file. Init fixes the depth
 * and amplitude, SetSignalType picks the source and SetWaveFile supplies the file; Fill then
 * writes the first plane or pair and copies it to the other channels. One counter keeps the place
 * between calls, in bytes of data for a WAV file and in the routine's own unit for a signal. The
 * reader and the scratch buffer are used under m_csReader; the counter, routine and type are
 * atomics.
 */
#include "testsignal/audio_generator.h"

#include <shlwapi.h>

#include <cmath>
#include <cstring>

namespace {

// The sample of a WAV frame at one depth written at the other: 16 to 24 bits times 256,
// 24 to 16 bits the upper two bytes.
void ConvertSample(const uint8_t* from, int fromBytes, uint8_t* to, int toBytes) {
    // Samples are little-endian: 16-bit 0x1234, stored as 34 12, becomes 00 34 12, and 24-bit
    // 0x123456 keeps 0x1234.
    if (fromBytes == toBytes)
        std::memcpy(to, from, size_t(toBytes));
    else if (toBytes == 3)
        to[0] = 0, to[1] = from[0], to[2] = from[1];
    else
        to[0] = from[1], to[1] = from[2];
}

}  // namespace

bool OpenPlayableWave(const wchar_t* path, CWavReader* reader) {
    if (!path || !PathFileExistsW(path) || !reader->Open(path)) return false;
    const WAV_PCM_FORMAT f = reader->PcmFormat();
    // The size check also gives ReadLooped a divisor that is not zero.
    const bool ok = f.formatTag == 1 && f.samplesPerSec == 48000 && (f.channels == 1 || f.channels == 2) &&
                    (f.bitsPerSample == 16 || f.bitsPerSample == 24) &&
                    f.blockAlign == f.channels * f.bitsPerSample / 8 && reader->GetDataSize() >= f.blockAlign;
    if (!ok) reader->Close();
    return ok;
}

CAudioGenerator::CAudioGenerator()
    : m_nSampleRate(0),
      m_nBitsPerSample(0),
      m_dLevelDb(0),
      m_nAmplitude(0),
      m_pWavReader(nullptr),
      m_pScratch(new Buffer_t),
      m_nCounter(0),
      m_pfnFill(nullptr),
      m_nSignalType(AUDIO_SIGNAL_NONE) {}

CAudioGenerator::~CAudioGenerator() {
    delete m_pWavReader;
    delete m_pScratch;
}

int CAudioGenerator::Release() {
    delete this;
    return 0;
}

bool CAudioGenerator::Init(int sampleRate, int bitsPerSample, double levelDb) {
    if (sampleRate != 48000 || (bitsPerSample != 16 && bitsPerSample != 24)) return false;
    m_nSampleRate = sampleRate;
    m_nBitsPerSample = bitsPerSample;
    m_dLevelDb = levelDb;
    const double fullScale = bitsPerSample == 24 ? 8388607.0 : 32767.0;
    // Above full scale the samples would wrap around: the level is held at full scale.
    const double amplitude = fullScale * std::pow(10.0, levelDb / 20);
    // At 16 bits, -20 dB gives 32767 * 0.1, truncated to 3276, and +6 dB is held at 32767.
    m_nAmplitude = int(amplitude < fullScale ? amplitude : fullScale);
    // A routine chosen before keeps its signal and takes the new depth.
    m_pfnFill = AudioFillFor(m_nSignalType, bitsPerSample);
    return true;
}

bool CAudioGenerator::CheckWaveFile(const wchar_t* path) {
    CWavReader reader;
    return OpenPlayableWave(path, &reader);
}

// The file is opened before the lock is taken, so a Fill on another thread waits only for the swap
// of readers, and a refused file leaves the old one in place. The signal type is not touched:
// SetSignalType selects WAV playback.
bool CAudioGenerator::SetWaveFile(const wchar_t* path) {
    CWavReader* reader = new CWavReader;
    if (!OpenPlayableWave(path, reader)) {
        delete reader;
        return false;
    }
    ATLock_t hold(&m_csReader);
    delete m_pWavReader;
    m_pWavReader = reader;
    return true;
}

void CAudioGenerator::SetSignalType(int type) {
    m_nSignalType = type;
    // Before Init the depth is 0 and this gives NULL; Init looks the routine up again.
    m_pfnFill = AudioFillFor(type, m_nBitsPerSample);
    m_nCounter = 0;
}

void CAudioGenerator::Reset() {
    {
        // The scratch buffer too: a WAV read in progress uses it under the lock.
        ATLock_t hold(&m_csReader);
        delete m_pWavReader;
        m_pWavReader = nullptr;
        m_pScratch->Free();
    }
    m_nCounter = 0;
    m_pfnFill = nullptr;
    m_nSignalType = AUDIO_SIGNAL_NONE;
}

void CAudioGenerator::Fill(uint8_t** planes, int* planeBytes, int channels, int samples, int frequencyHz) {
    if (channels <= 0 || samples < 0) return;
    const int bytes = samples * m_nBitsPerSample / 8;
    // The sizes are set even when no source is ready; the planes then keep what they held.
    for (int i = 0; i < channels; ++i) planeBytes[i] = bytes;
    // Before Init there is no depth to write.
    if (bytes == 0) return;
    const int type = m_nSignalType;
    if (type == AUDIO_SIGNAL_WAVE_FILE) {
        {
            ATLock_t hold(&m_csReader);
            if (!m_pWavReader) return;
            FillFromWave(planes, channels, samples);
        }
        // Further even planes repeat plane 0 and odd ones plane 1. This needs no lock, as the
        // reader is no longer used.
        for (int i = 2; i < channels; i += 2) {
            std::memcpy(planes[i], planes[0], size_t(bytes));
            if (i + 1 < channels) std::memcpy(planes[i + 1], planes[1], size_t(bytes));
        }
        return;
    }
    // One copy is both tested and called, since Reset on another thread could clear the member in
    // between.
    const AudioFillProc fill = m_pfnFill;
    if (!fill) return;
    // The sine and the sawtooth divide the rate by the frequency: a period below one sample is refused.
    if (AudioFillNeedsPeriod(type) && (frequencyHz < 1 || frequencyHz > m_nSampleRate)) return;
    uint32_t counter = m_nCounter;
    fill(planes[0], bytes, m_nSampleRate, m_nAmplitude, frequencyHz, &counter);
    m_nCounter = counter;
    for (int i = 1; i < channels; ++i) std::memcpy(planes[i], planes[0], size_t(bytes));
}

void CAudioGenerator::ReadLooped(uint8_t* dst, uint32_t bytes) {
    const uint32_t size = m_pWavReader->GetDataSize();
    const uint32_t frame = m_pWavReader->PcmFormat().blockAlign;
    // A counter left by another file starts this one from the frame it falls in.
    uint32_t at = m_nCounter % size;
    // Counter 1000 with 600 bytes of data and 6-byte frames gives 400, moved back to 396.
    at -= at % frame;
    while (bytes > 0) {
        // From 396 of 600, a request for 480 bytes takes 204 up to the end and 276 from the start,
        // leaving the counter at 276.
        const uint32_t n = bytes < size - at ? bytes : size - at;
        // A short read ends the loop; going on without progress could repeat it forever.
        if (m_pWavReader->ReadAt(dst, n, at) != int(n)) break;
        dst += n, bytes -= n, at += n;
        if (at >= size) at = 0;
    }
    m_nCounter = at;
}

void CAudioGenerator::FillFromWave(uint8_t** planes, int channels, int samples) {
    const WAV_PCM_FORMAT f = m_pWavReader->PcmFormat();
    const int fileBytes = f.bitsPerSample / 8, outBytes = m_nBitsPerSample / 8;
    const uint32_t frameBytes = f.blockAlign, total = uint32_t(samples) * frameBytes;
    uint8_t* const left = planes[0];
    uint8_t* const right = channels > 1 ? planes[1] : nullptr;
    // A mono file of the output depth already has a plane's layout and is read straight into it;
    // other files go through the scratch buffer.
    if (f.channels == 1 && fileBytes == outBytes) {
        ReadLooped(left, total);
    } else {
        if (!m_pScratch->Reserve(total)) return;
        uint8_t* const src = reinterpret_cast<uint8_t*>(m_pScratch->m_pData);
        ReadLooped(src, total);
        for (int i = 0; i < samples; ++i) {
            const uint8_t* frame = src + size_t(i) * frameBytes;
            ConvertSample(frame, fileBytes, left + size_t(i) * outBytes, outBytes);
            if (right && f.channels == 2) ConvertSample(frame + fileBytes, fileBytes, right + size_t(i) * outBytes, outBytes);
        }
    }
    // A mono file sounds on the left only; Fill copies this silence to the further odd planes.
    if (right && f.channels == 1) std::memset(right, 0, size_t(samples) * outBytes);
}
