#include "decklink/device/display_modes.h"

#include <new>

#include "cardapi/zrcrossapi.h"
#include "decklink/device/output_mode.h"
#include "decklink/modes/display_mode_table.h"

namespace {

CZROutputMode* NewMode(BMDDisplayMode mode, uint32_t standard) {
    return new (std::nothrow) CZROutputMode(mode, standard);
}

}  // namespace

CZROutputMode* CreateOutputModeByVideoStandard(uint32_t video_standard) {
    BMDDisplayMode mode = StandardDisplayMode(video_standard);
    return mode != bmdModeUnknown ? NewMode(mode, video_standard) : nullptr;
}

CZROutputMode* CreateOutputModeByDisplayMode(BMDDisplayMode mode) {
    uint32_t standard = DisplayModeStandard(mode);
    return standard ? NewMode(mode, standard) : nullptr;
}

uint32_t DisplayModeToSendStandard(BMDDisplayMode mode, const ZRAPI_CARD_INFO* card) {
    uint32_t standard = DisplayModeStandard(mode);
    return standard && ZRCrossApi_IsSendVSTDSupport(standard, card) ? standard : 0;
}
