// CAVDataDialog: a source page of the output test, a child dialog that gives the output
// frames their picture and sound. The output test calls SetFormat, Start, FillFrame per frame
// (on its producer thread) and Stop on whichever page is shown; the page sees of it only
// ISendState.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/mediasample.h"
#include "common/dialog.h"

// What a source page may ask of the output test that shows it.
class ISendState {
public:
    // Frames go to the card: a page's choices then take effect at once.
    virtual bool IsSending() const = 0;

protected:
    ~ISendState() = default;
};

// The output frame format that SetFormat gives a page.
struct SOURCE_FORMAT {
    int32_t width;
    int32_t height;
    uint32_t fourcc;
    int32_t rate_num;
    int32_t rate_den;
};

enum : int32_t {
    SOURCE_START_FAILED = 0,
    SOURCE_STARTED = 1,
    // The page refused its own input and has told the operator why.
    SOURCE_START_REFUSED = -1,
};

class CAVDataDialog : public CDialog {
public:
    CAVDataDialog(int resource_id, const ISendState* owner)
        : CDialog(resource_id), m_pOwner(owner), m_format{0, 0, 0, 25, 1} {}

    virtual int32_t SetFormat(int32_t width, int32_t height, uint32_t fourcc, int32_t rate_num, int32_t rate_den) = 0;
    // SOURCE_STARTED, SOURCE_START_FAILED or SOURCE_START_REFUSED.
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    // Frames filled since the last reset.
    virtual uint64_t GetCount() = 0;
    virtual void ResetCount() = 0;
    // A NULL buffer leaves the picture untouched.
    virtual int32_t FillFrame(uint8_t* buffer, MediaSample* audio, uint64_t frame) = 0;
    virtual void ShowCacheCount(uint32_t queued) = 0;

    // Makes the page a modeless child of parent.
    bool Create(HWND parent) { return CDialog::Create(parent); }

protected:
    void KeepFormat(int32_t width, int32_t height, uint32_t fourcc, int32_t rate_num, int32_t rate_den) {
        m_format = SOURCE_FORMAT{width, height, fourcc, rate_num, rate_den};
    }

    const ISendState* m_pOwner;
    SOURCE_FORMAT m_format;
};
