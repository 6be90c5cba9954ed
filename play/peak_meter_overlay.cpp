/*
 * Measures a block of audio into two levels, paints each bar into a small BGRA picture of its own
 * and blends that into the frame. Reset must have succeeded before Draw has any effect. The levels
 * and hold bars persist between frames, so a frame without audio shows the last levels again.
 */
#include "play/peak_meter_overlay.h"

#include <new>

#include "cardapi/fourcc.h"

namespace {

// Audio sample formats 0 to 4 are interleaved (FFmpeg's packed formats).
bool IsInterleaved(uint32_t sample_format) { return sample_format <= 4; }

// Samples of each channel that the plane really holds.
int PlaneSamples(const MediaSample* audio, int plane, int channels_in_plane) {
    if (audio->planes[plane] == nullptr || audio->width <= 0) return 0;
    // Samples are 16 bits: 7680 bytes of interleaved stereo hold 1920 per channel. The smaller of
    // this and the stated width is used, so the meters do not read past the plane.
    int held = int(audio->plane_bytes[plane] / (2u * uint32_t(channels_in_plane)));
    return audio->width < held ? audio->width : held;
}

}  // namespace

PeakMeterOverlay::PeakMeterOverlay()
    : m_pMeters(nullptr), m_nLevel{METER_LEVEL_SILENCE, METER_LEVEL_SILENCE}, m_rcBar{}, m_pConverter(nullptr) {}

PeakMeterOverlay::~PeakMeterOverlay() {
    delete[] m_pMeters;
    YTMedia_ReleaseSample(&m_overlay);
    if (m_pConverter) m_pConverter->Release();
}

// Can be called again: existing objects are kept and only the levels go back to silence, while the
// hold bars stay where they are.
bool PeakMeterOverlay::Reset() {
    if (m_pMeters == nullptr) m_pMeters = new (std::nothrow) CAudioPeakMeter[2];
    if (m_pConverter == nullptr) m_pConverter = Picturo2_CreateInstance();
    m_nLevel[0] = m_nLevel[1] = METER_LEVEL_SILENCE;
    return m_pMeters && m_pConverter;
}

void PeakMeterOverlay::Measure(const MediaSample* audio) {
    if (m_pMeters == nullptr) return;
    // In an audio sample the fourcc field carries the sample format. Interleaved audio uses both
    // slots of the first meter, planar audio slot 0 of each meter.
    if (IsInterleaved(audio->fourcc)) {
        int count = PlaneSamples(audio, 0, 2);
        if (count > 0)
            m_pMeters[0].MeasureStereo(reinterpret_cast<const int16_t*>(audio->planes[0]), count, &m_nLevel[0],
                                       &m_nLevel[1]);
        return;
    }
    for (int ch = 0; ch < 2; ++ch) {
        int count = PlaneSamples(audio, ch, 1);
        // A missing or empty plane leaves that channel's level as it was.
        if (count > 0) m_nLevel[ch] = m_pMeters[ch].MeasureMono(reinterpret_cast<const int16_t*>(audio->planes[ch]), count);
    }
}

void PeakMeterOverlay::Draw(const MediaSample* audio, const METER_LAYOUT& layout, MediaSample* frame) {
    if (frame == nullptr || m_pConverter == nullptr) return;
    if (audio) Measure(audio);
    const int H = frame->height;
    // For a height of 1080 the bars run from row 297 to 945; 1080 - 135 is the bottom and 6 * 108
    // the height.
    m_rcBar.bottom = H - H / 8;
    m_rcBar.top = m_rcBar.bottom - 6 * (H / 10);
    m_rcBar.right = frame->width - layout.margin;
    m_rcBar.left = m_rcBar.right - layout.bar_width;
    DrawBar(1, m_rcBar, frame);
    // Channel 0 stands one bar and one margin to the left of channel 1.
    RECT left = m_rcBar;
    OffsetRect(&left, -(layout.bar_width + layout.margin), 0);
    DrawBar(0, left, frame);
}

void PeakMeterOverlay::DrawBar(int channel, const RECT& rect, MediaSample* frame) {
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    // Returning before PlanMeterBar means that a bar left out does not advance its hold state.
    if (w <= 0 || h <= 0 || rect.left < 0 || rect.top < 0 || rect.right > frame->width ||
        rect.bottom > frame->height)
        return;
    // Both bars share this picture, which works because each is blended before the next one is
    // painted.
    if (YTMedia_Video_CheckAndReAllocSample(&m_overlay, FOURCC_BGRA, 0, w, h, 0) != PICTURO_OK) return;
    METER_FILL fills[METER_MAX_FILLS];
    int n = PlanMeterBar(&m_bars[channel], m_nLevel[channel], h, fills);
    // The order counts: the background covers the whole picture, and with it what the previous bar
    // left there.
    for (int i = 0; i < n; ++i) {
        const METER_FILL& f = fills[i];
        ImageFunc_PatternImage_Color(m_overlay.planes, m_overlay.strides, FOURCC_BGRA, w, h, 0, w, f.top, f.bottom,
                                     f.colour, uint8_t(f.colour >> 24));
    }
    m_pConverter->BlendSample(&m_overlay, frame, rect.left, rect.right, rect.top, rect.bottom, -1);
}
