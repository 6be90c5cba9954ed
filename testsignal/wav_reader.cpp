#include "testsignal/wav_reader.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kMaxFmtChunk = 1048576;
}

CWavReader::CWavReader() : m_pFile(new IRiffFile), m_pFmtChunk(nullptr), m_nDataSize(0), m_nDataOffset(0) {}

CWavReader::~CWavReader() {
    Close();
    delete m_pFile;
}

void CWavReader::Close() {
    m_pFile->Close();
    std::free(m_pFmtChunk);
    m_pFmtChunk = nullptr;
    m_nDataSize = m_nDataOffset = 0;
}

bool CWavReader::ReadHeader(char id[4], uint32_t* size) {
    uint8_t h[8];
    if (m_pFile->Read(h, 8) != 8) return false;
    std::memcpy(id, h, 4);
    *size = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
    return true;
}

// Reads chunk headers from the position on, skipping the bodies of other chunks (odd sizes
// with their pad byte), up to the body of chunk `id`.
bool CWavReader::FindChunk(const char id[4], uint32_t* size) {
    char seen[4];
    while (ReadHeader(seen, size)) {
        if (std::memcmp(seen, id, 4) == 0) return true;
        if (!m_pFile->Seek(int64_t(*size) + (*size & 1), 1)) return false;
    }
    return false;
}

bool CWavReader::Open(const wchar_t* path) {
    Close();
    // Buffered: unbuffered reads of odd sizes and offsets fail on Windows.
    if (!m_pFile->OpenRead(path, true)) return false;
    uint8_t riff[12];
    if (m_pFile->Read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Close(), false;
    uint32_t size = 0;
    if (!FindChunk("fmt ", &size) || size < sizeof(WAV_PCM_FORMAT) || size > kMaxFmtChunk) return Close(), false;
    m_pFmtChunk = static_cast<uint8_t*>(std::malloc(size));
    // The body is read, so only its pad byte is left to skip.
    if (!m_pFmtChunk || m_pFile->Read(m_pFmtChunk, int(size)) != int(size) || !m_pFile->Seek(size & 1, 1))
        return Close(), false;
    if (!FindChunk("data", &size)) return Close(), false;
    const int64_t offset = m_pFile->Tell();
    if (offset > int64_t(UINT32_MAX)) return Close(), false;
    const int64_t inFile = m_pFile->GetSize() - offset;
    int64_t bytes = inFile < int64_t(size) ? inFile : int64_t(size);
    const uint16_t frame = PcmFormat().blockAlign;
    if (bytes < 0) bytes = 0;
    if (frame > 0) bytes -= bytes % frame;
    m_nDataOffset = uint32_t(offset);
    m_nDataSize = uint32_t(bytes);
    return true;
}

WAV_PCM_FORMAT CWavReader::PcmFormat() const {
    WAV_PCM_FORMAT f = {};
    if (m_pFmtChunk) std::memcpy(&f, m_pFmtChunk, sizeof f);
    return f;
}

int CWavReader::ReadAt(uint8_t* dst, uint32_t bytes, int64_t offset) {
    if (offset != -1 && !m_pFile->Seek(int64_t(m_nDataOffset) + offset, 0)) return 0;
    return m_pFile->Read(dst, int(bytes));
}
