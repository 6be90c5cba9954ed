// FFmpeg's send/receive contract for one decoder: frames are received first, the decoder is
// fed only when it asks for input, a packet it answers EAGAIN to is kept and sent again after
// the frames it holds, and the end of the input drains it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

class CDecoderFeed {
public:
    enum Input { INPUT_PACKET = 1, INPUT_END = 0, INPUT_STOP = -1 };

    CDecoderFeed() : m_pPacket(nullptr), m_bPending(false), m_bRefused(false), m_bDraining(false) {}
    ~CDecoderFeed() { av_packet_free(&m_pPacket); }
    CDecoderFeed(const CDecoderFeed&) = delete;
    CDecoderFeed& operator=(const CDecoderFeed&) = delete;

    bool Init() { return m_pPacket || (m_pPacket = av_packet_alloc()) != nullptr; }
    // Forgets the kept packet and the end of the input (after a seek and a decoder flush).
    void Reset() {
        if (m_pPacket) av_packet_unref(m_pPacket);
        m_bPending = m_bRefused = m_bDraining = false;
    }
    bool Draining() const { return m_bDraining; }

    // 0 with a frame in `frame`; AVERROR_EOF once drained; AVERROR(EAGAIN) when `read` said
    // INPUT_STOP; another negative value for a decoding error. read(AVPacket*) fills the
    // packet and answers an Input.
    template <class Read>
    int Receive(AVCodecContext* codec, AVFrame* frame, Read read) {
        for (;;) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0) m_bRefused = false;
            if (r == 0 || r == AVERROR_EOF) return r;
            if (m_bDraining) return AVERROR_EOF;
            if (r != AVERROR(EAGAIN)) return r;
            if (!m_bPending) {
                const int in = read(m_pPacket);
                if (in == INPUT_STOP) return AVERROR(EAGAIN);
                if (in == INPUT_END) {
                    m_bDraining = true;
                    avcodec_send_packet(codec, nullptr);
                    continue;
                }
                m_bPending = true;
            }
            const int sent = avcodec_send_packet(codec, m_pPacket);
            // A decoder that refuses the same packet twice without a frame in between drops it.
            if (sent == AVERROR(EAGAIN) && !m_bRefused) {
                m_bRefused = true;
                continue;
            }
            av_packet_unref(m_pPacket);
            m_bPending = m_bRefused = false;
        }
    }

private:
    AVPacket* m_pPacket;
    bool m_bPending;
    bool m_bRefused;
    bool m_bDraining;
};
