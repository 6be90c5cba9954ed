// CSourceCardClock: a reference clock ticked by a waveOut device. Its silence thread keeps two
// buffers of one period each queued on the device, and every buffer the device completes
// ticks the clock, so each tick marks one period of real audio time.
#pragma once

#include "decklink/clocks/sound_clock.h"

// One output buffer of the waveOut clock: a prepared block and how much of it is filled.
class CWavehdrBuffer {
public:
    explicit CWavehdrBuffer(HWAVEOUT device);
    ~CWavehdrBuffer();  // the device must no longer hold the buffer
    CWavehdrBuffer(const CWavehdrBuffer&) = delete;
    CWavehdrBuffer& operator=(const CWavehdrBuffer&) = delete;

    // A new zero-filled block of bytes, prepared for the device, in place of the last one;
    // false, and no block, when it cannot be had.
    bool Prepare(uint32_t bytes);
    // Copies what fits of len bytes at the fill position; the bytes copied.
    uint32_t Fill(const uint8_t* data, uint32_t len);
    bool IsFull() const { return m_nFilled == m_hdr.dwBufferLength; }
    // Queues the full buffer on the device; its filling starts again from 0.
    void Queue();

private:
    void Free();

    WAVEHDR m_hdr;
    HWAVEOUT m_hDevice;
    uint32_t m_nFilled;
};

class CSourceCardClock : public CSoundClock {
public:
    CSourceCardClock();
    ~CSourceCardClock() override;

    // Opens waveOut device number device ((uint32_t)-1: the wave mapper) with two buffers.
    bool Open(uint32_t device) override;
    void StartWithPeriodBytes(uint32_t period_bytes) override;
    // Ends the silence thread and takes every buffer back from the device.
    void Stop() override;

protected:
    HWAVEOUT m_hWaveOut = nullptr;  // the tests pause it to stall the clock

private:
    static constexpr int kBuffers = 2;

    void Close();
    // Writes len bytes through the buffers, waiting for a free one before each buffer is
    // filled; false when the clock stops during a wait.
    bool Write(const uint8_t* data, uint32_t len);
    static DWORD WINAPI WaveOutSilenceThread(void* context);
    static void CALLBACK WaveOutCB(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR);

    HANDLE m_hFreeBuffers = nullptr;  // semaphore: buffers the device does not hold
    int m_nCurrent = 0;
    int m_bWait = 1;                  // the next write must first take a free buffer
    CWavehdrBuffer* m_pBuffers[kBuffers] = {};
    uint32_t m_nPeriodBytes = 0;
    HANDLE m_hQuit;                   // manual-reset: ends the silence thread, also in its wait
    HANDLE m_hThread = nullptr;
};
