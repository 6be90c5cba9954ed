// The demuxer: one media file's video stream, its packets prepared for the decoder, seeking by
// 90 kHz time and the stream's frame rate.
#pragma once

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

#include "testsignal/media_types.h"

// A frame rate as two 16-bit fields: whole rates as n/1, NTSC rates as n/1001, any other the
// closest fraction that fits. Zero, negative, non-finite and larger rates become 25/1.
void FpsToRational(double fps, uint16_t* num, uint16_t* den);

class CFF_Demuxer {
public:
    CFF_Demuxer();
    ~CFF_Demuxer();
    CFF_Demuxer(const CFF_Demuxer&) = delete;
    CFF_Demuxer& operator=(const CFF_Demuxer&) = delete;

    // 1, or -1 when the file cannot be opened, or the result of OpenStream.
    int Open(const wchar_t* path, int streamIndex);
    static AVFormatContext* OpenInput(const wchar_t* path);
    // Takes the context over, also on failure. 1, -1, -4, -5 or -7.
    int OpenStream(AVFormatContext* context, int streamIndex);
    // The next packet of the stream, valid until the next ReadPacket, Seek or Close; its data
    // carries FFmpeg's input padding. pts and dts may be NULL.
    bool ReadPacket(const uint8_t** data, int* size, int64_t* pts, int64_t* dts);
    // The reference-counted buffer that holds `data` handed out by ReadPacket, NULL when the
    // data is not in one of the demuxer's packets: a decoder may take a reference to it
    // instead of copying the data.
    AVBufferRef* PacketBuffer(const uint8_t* data) const;
    // The key and discard flags (AV_PKT_FLAG_KEY, AV_PKT_FLAG_DISCARD) of the packet that
    // ReadPacket handed out last: the container's mark of a packet to decode but not show.
    int PacketFlags() const;
    void Seek(int64_t position90k);
    void Rewind();
    void GetFrameRate(FrameRate_t* rate) const;
    void CompleteDuration();
    int GetCodecId() const;
    void Close();
    // The Annex-B filter is needed only while the decoder is set up.
    void FreeFilter();

    AVFormatContext* Format() const { return m_pFormat; }
    AVStream* Stream() const { return m_pStream; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    bool HasFilter() const { return m_pBsf != nullptr; }
    // The size learned by decoding, when the stream parameters had none.
    void SetSize(int width, int height);

private:
    void MakeFilter(const char* name);
    bool Filter();
    void HandOut(const AVPacket* pkt, const uint8_t** data, int* size, int64_t* pts, int64_t* dts) const;

    AVFormatContext* m_pFormat;
    AVBSFContext* m_pBsf;
    uint8_t* m_pPrepend;
    bool m_bPrependConfig;
    int m_nStream;
    AVStream* m_pStream;
    AVPacket* m_pkt;
    AVPacket* m_pktFiltered;
    int m_nWidth;
    int m_nHeight;
};
