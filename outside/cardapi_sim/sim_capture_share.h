// The writer of one capture's shared rings and of its port's directory (layout in
// simcard_share.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "outside/cardapi_sim/simcard_share.h"
#include "service/videostandard.h"

class CCaptureShare {
public:
    CCaptureShare();
    ~CCaptureShare() { Close(); }
    CCaptureShare(const CCaptureShare&) = delete;
    CCaptureShare& operator=(const CCaptureShare&) = delete;

    // Publishes the port's directory; with a layout (a capture that delivers pictures) also
    // makes the rings, every video slot filled with colour bars. False when a mapping fails.
    bool Open(const GUID& serial, uint32_t port, const FRAME_LAYOUT* layout, uint32_t audio_capacity);
    // Marks the capture stopped and lets go of both mappings.
    void Close();

    // Publication p of a ring: Begin gives the slot's bytes (seq odd), Publish completes it.
    uint8_t* Begin(uint32_t kind, uint32_t p);
    void Publish(uint32_t kind, uint32_t p, uint32_t length, uint64_t counter, int64_t time_us);

private:
    SIMCARD_SLOT_HEADER* Slot(uint32_t kind, uint32_t p) const;
    void WriteDirectory(uint32_t state, uint32_t capture_id);

    HANDLE m_hDirectory;
    SIMCARD_CAPTURE_DIRECTORY* m_pDirectory;
    HANDLE m_hData;
    SIMCARD_CAPTURE_HEADER* m_pHeader;
    uint32_t m_nCaptureId;
};
