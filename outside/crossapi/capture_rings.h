// CCaptureRings: reads one capture's video frames and audio blocks, in publication order, from
// the shared rings that the simulated card API publishes for client processes
// (outside/cardapi_sim/simcard_share.h). The service only wakes its clients; the frames
// themselves come from here.
#pragma once

#include <cstdint>

#include "outside/cardapi_sim/simcard_share.h"
#include "outside/crossapi/mapped_view.h"

class CCaptureRings {
public:
    CCaptureRings();
    ~CCaptureRings();
    CCaptureRings(const CCaptureRings&) = delete;
    CCaptureRings& operator=(const CCaptureRings&) = delete;

    // Opens the port's running capture and starts at its next publication. False when the
    // capture publishes nothing (a port without a picture) or its rings do not check out.
    bool Open(const GUID& serial, uint32_t port);
    void Close();
    bool IsOpen() const { return m_pHeader != nullptr; }

    // The next publication of the video or the audio ring, copied into the reader's own
    // buffer: true with its slot header and bytes (valid until the next call), false when
    // nothing new is published. A publication overwritten before it could be read is skipped.
    bool ReadNext(uint32_t kind, SIMCARD_SLOT_HEADER* slot, const uint8_t** data);

private:
    struct RING {
        uint32_t next;       // the publication to read next
        uint8_t* buffer;
        uint32_t capacity;
    };

    bool Check() const;

    CReadOnlyView_t m_view;
    const SIMCARD_CAPTURE_HEADER* m_pHeader;
    RING m_rings[2];  // video, audio
};
