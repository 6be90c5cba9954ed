// One running capture: a thread paced at the signal's frame rate that publishes each frame and
// audio block (sim_capture_share.h) and hands them to the capture's callbacks.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "outside/cardapi_sim/sim_capture_share.h"
#include "outside/cardapi_sim/sim_signal.h"
#include "outside/cardapi_sim/sim_stream.h"

class CSimCapture : public CSimStream {
public:
    // input_generation changes whenever the port's input changes; from then on the capture
    // delivers nothing (the caller is expected to stop it and begin again).
    CSimCapture(const SIM_STREAM_PLACE& place, const ZRAPI_CAPTURE_PARAM& param, const SIM_SIGNAL& signal,
                const volatile LONG* input_generation);
    // 0, or ZR_ERR_MEMORY when the shared memory or the thread cannot be made.
    int Start();
    uint64_t Frames() const { return m_nDelivered; }

private:
    void Run() override;
    void Finish() override { m_share.Close(); }
    void Deliver(uint64_t counter);

    ZRAPI_CAPTURE_PARAM m_param;
    SIM_SIGNAL m_signal;
    FRAME_LAYOUT m_layout;
    bool m_bPicture;
    const volatile LONG* m_pInputGeneration;
    LONG m_nGenerationAtStart;
    CCaptureShare m_share;
    uint32_t m_nPublished;
    uint64_t m_nSample;          // absolute audio sample of the next block
    volatile uint64_t m_nDelivered;
};
