// CCaptureRings: reads one capture's video frames and audio blocks, in publication order, from
// the shared rings that the simulated card API publishes for client processes
// (outside/cardapi_sim/simcard_share.h): each frame, then the audio block of the same
// publication. The service only wakes its clients; the frames themselves come from here.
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

    enum READ { READ_NONE, READ_VIDEO, READ_AUDIO, READ_LATER };

    // What to read next, copied into the reader's own buffer with its slot header (valid until
    // the next call): the audio block of the frame read last, once it is published (READ_LATER
    // until then), else the next frame (READ_NONE when none is published). A frame that was
    // overwritten before it could be read is skipped for the oldest one still there; its audio
    // block goes with it.
    READ ReadNext(SIMCARD_SLOT_HEADER* slot, const uint8_t** data);

private:
    // One publication of a ring into buffer; SIMCARD_READ_*.
    int Read(uint32_t kind, uint32_t p, SIMCARD_SLOT_HEADER* slot);
    uint32_t Published(uint32_t kind) const;
    const SIMCARD_RING& Ring(uint32_t kind) const { return kind == SIMCARD_KIND_VIDEO ? m_video : m_audio; }

    CReadOnlyView_t m_view;
    const SIMCARD_CAPTURE_HEADER* m_pHeader;  // read for the published counts only
    SIMCARD_RING m_video;  // checked at Open; the shared header may be rewritten since
    SIMCARD_RING m_audio;
    uint32_t m_nNext;   // the publication whose frame is read next
    bool m_bAudioDue;   // the audio block of publication m_nNext - 1 is not read yet
    uint8_t* m_pBuffer;  // holds a slot of either ring
};
