// A RIFF/WAVE reader: the "fmt " record and the bounds of the "data" chunk.
#pragma once

#include <cstdint>

#include "testsignal/riff_file.h"

// The PCM format record at the start of a "fmt " chunk.
struct WAV_PCM_FORMAT {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t bytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};
static_assert(sizeof(WAV_PCM_FORMAT) == 16, "the PCM record of a WAV file is 16 bytes");

class CWavReader {
public:
    CWavReader();
    ~CWavReader();
    CWavReader(const CWavReader&) = delete;
    CWavReader& operator=(const CWavReader&) = delete;

    // Reads the chunk list: RIFF/WAVE, a "fmt " chunk of 16 bytes to 1 MiB, then the "data"
    // chunk, other chunks skipped (odd sizes padded). The data is cut to the file's end and
    // to whole sample frames.
    bool Open(const wchar_t* path);
    void Close();
    const uint8_t* GetFormat() const { return m_pFmtChunk; }
    // The PCM record of the open file (zero when closed).
    WAV_PCM_FORMAT PcmFormat() const;
    uint32_t GetDataSize() const { return m_nDataSize; }
    // Reads from the data offset `offset` (-1: where the last read ended); IRiffFile::Read's
    // result. 64-bit, so that data past 2 GiB is reached.
    int ReadAt(uint8_t* dst, uint32_t bytes, int64_t offset);

private:
    bool ReadHeader(char id[4], uint32_t* size);
    bool FindChunk(const char id[4], uint32_t* size);

    IRiffFile* m_pFile;
    uint8_t* m_pFmtChunk;
    uint32_t m_nDataSize;
    uint32_t m_nDataOffset;
};
