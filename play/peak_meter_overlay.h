// PeakMeterOverlay: two peak meters measured from an audio sample and drawn as two bars into
// the right edge of a BGRA frame through the image library.
#pragma once

#include <windows.h>

#include "cardapi/mediasample.h"
#include "cardapi/picturo.h"
#include "play/peak_meter.h"

struct METER_LAYOUT {
    int32_t bar_width;  // 10
    int32_t margin;     // 5
    int32_t placement;  // 0
};

class PeakMeterOverlay {
public:
    PeakMeterOverlay();
    ~PeakMeterOverlay();
    PeakMeterOverlay(const PeakMeterOverlay&) = delete;
    PeakMeterOverlay& operator=(const PeakMeterOverlay&) = delete;

    // Creates what it lacks and sets both levels to silence; false without a converter.
    bool Reset();
    // Updates the levels from audio (when given) and draws both bars into the frame. A bar
    // that does not fit wholly inside the frame is left out.
    void Draw(const MediaSample* audio, const METER_LAYOUT& layout, MediaSample* frame);

    int Level(int channel) const { return m_nLevel[channel]; }
    const METER_BAR_STATE& Bar(int channel) const { return m_bars[channel]; }

private:
    void Measure(const MediaSample* audio);
    void DrawBar(int channel, const RECT& rect, MediaSample* frame);

    CAudioPeakMeter* m_pMeters;  // two
    METER_BAR_STATE m_bars[2];
    MediaSample m_overlay;
    int32_t m_nLevel[2];
    RECT m_rcBar;
    IPicturo2* m_pConverter;
};
