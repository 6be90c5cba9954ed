/*
 * A capture thread wakes once per frame time, stamps the frame number into a ready-made picture,
 * generates the matching piece of tone, publishes both in the shared rings and then calls the
 * video and audio callbacks. Start opens the rings before it starts the thread, since the thread
 * writes to them at once. The frame number follows the clock, while the publication number counts
 * just what was delivered.
 */
#include "outside/cardapi_sim/sim_capture.h"

#include "cardapi/zrresult.h"
#include "common/mediahelpers.h"
#include "outside/cardapi_sim/sim_picture.h"

namespace {

// Bytes of the largest audio block at this rate (the cadences repeat every five frames).
uint32_t AudioCapacity(uint32_t rate_num, uint32_t rate_den) {
    // A sample takes 4 bytes, two channels of 16 bits. At 30000/1001 a frame averages 1601.6
    // samples at 48 kHz, so a largest block of 1602 needs 6408 bytes.
    int most = 0;
    for (uint64_t i = 0; i < 5; ++i) {
        int n = GetAudioSamplesPerFrame(i, int(rate_num), int(rate_den));
        if (n > most) most = n;
    }
    return uint32_t(most) * 4;
}

}  // namespace

// The signal is copied but input_generation is kept as a pointer, so it must outlive the thread.
// Its value is noted here, so even a change before the thread starts silences the capture.
CSimCapture::CSimCapture(const SIM_STREAM_PLACE& place, const ZRAPI_CAPTURE_PARAM& param, const SIM_SIGNAL& signal,
                         const volatile LONG* input_generation)
    : CSimStream(SIM_KIND_CAPTURE, place),
      m_param(param),
      m_signal(signal),
      m_layout(),
      m_bPicture(SignalHasPicture(signal)),
      m_pInputGeneration(input_generation),
      m_nGenerationAtStart(*input_generation),
      m_nPublished(0),
      m_nSample(0),
      m_nDelivered(0) {
    FillFrameLayout(&m_layout, int(signal.standard), int(param.video_sample_bits));
}

int CSimCapture::Start() {
    uint32_t audioCapacity = AudioCapacity(m_signal.rate_num, m_signal.rate_den);
    if (!m_share.Open(m_place.serial, m_place.port, m_bPicture ? &m_layout : nullptr, audioCapacity)) {
        m_place.logger->Printf("card %d port %u: capture shared memory failed (%lu)\n", m_place.card, m_place.port,
                               GetLastError());
        return ZR_ERR_MEMORY;
    }
    if (!StartThread()) {
        m_share.Close();
        return ZR_ERR_MEMORY;
    }
    return ZR_OK;
}

void CSimCapture::Run() {
    if (!m_bPicture) {  // no signal it can decode: the capture runs and delivers nothing
        WaitForSingleObject(m_hWake, INFINITE);
        return;
    }
    const uint64_t behind = MaxFramesBehind(m_signal.rate_num, m_signal.rate_den);
    m_clock.Start(m_signal.rate_num, m_signal.rate_den);
    // Frame n arrives one frame time after its start, at tick n + 1.
    for (uint64_t n = 0; m_clock.WaitFor(n + 1, m_hWake); ++n) {
        const uint64_t due = m_clock.TicksDue();
        if (due > n + 1 + behind) {
            // With n = 10, behind = 3 and due = 20, frames 10 to 18 are skipped (20 - 1 - 10 = 9)
            // and frame 19 goes out, the one that arrives at tick 20. Their samples are still
            // counted, so the tone stays in step with the frame numbers.
            uint64_t skip = due - 1 - n;
            for (uint64_t i = 0; i < skip; ++i) {
                m_nSample += GetAudioSamplesPerFrame(n + i, int(m_signal.rate_num), int(m_signal.rate_den));
            }
            m_place.logger->Printf("card %d port %u: capture fell %llu frames behind, going on from frame %llu\n",
                                   m_place.card, m_place.port, static_cast<unsigned long long>(skip),
                                   static_cast<unsigned long long>(n + skip));
            n += skip;
        }
        if (*m_pInputGeneration == m_nGenerationAtStart) Deliver(n);
    }
}

void CSimCapture::Deliver(uint64_t counter) {
    const uint32_t p = m_nPublished++;
    const int64_t now = m_clock.MicrosecondsSinceStart();
    const uint32_t frameBytes = uint32_t(m_layout.frame_bytes);
    uint8_t* video = m_share.Begin(SIMCARD_KIND_VIDEO, p);
    // Only the counter is drawn: Open has already filled the slot with colour bars.
    StampFrameCounter(video, counter);
    m_share.Publish(SIMCARD_KIND_VIDEO, p, frameBytes, counter, now);
    const uint32_t samples =
        uint32_t(GetAudioSamplesPerFrame(counter, int(m_signal.rate_num), int(m_signal.rate_den)));
    uint8_t* audio = m_share.Begin(SIMCARD_KIND_AUDIO, p);
    FillTone(audio, samples, m_nSample);
    m_share.Publish(SIMCARD_KIND_AUDIO, p, samples * 4, counter, now);
    m_nSample += samples;
    m_nDelivered = m_nDelivered + 1;

    ZRAPI_CAPTURE_DATA data = {};
    data.kind = ZRAPI_CAPTURE_VIDEO;
    data.frame_counter = counter;
    data.length = int32_t(frameBytes);
    data.data = video;
    // The callback gets a pointer into the ring, whose bytes are overwritten when the slot comes
    // round again. Stopping is asked before each of the two calls, so a stop during the video
    // callback holds back the audio one.
    if (!Stopping() && m_param.video_cb) m_param.video_cb(&data, m_param.video_ctx);
    data.kind = ZRAPI_CAPTURE_AUDIO;
    data.length = int32_t(samples * 4);
    data.data = audio;
    if (!Stopping() && m_param.audio_cb) m_param.audio_cb(&data, m_param.audio_ctx);
}
