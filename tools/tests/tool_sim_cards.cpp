/*
 * Builds a description of several like cards, writes it to a file and starts the card API on it
 * within the calling process. The path goes into the environment before the initialisation, which
 * depends on it.
 */
#include "tools/tests/tool_sim_cards.h"

#include <cstdio>

#include "cardapi/zrapi.h"
#include "tests/support/sim_cards.h"
#include "tests/support/text_file.h"

GUID ToolCardSerial(int card) {
    // The last byte is 1 + card, so card 0 ends in F101 and the cards of one process differ.
    return {GetCurrentProcessId(), 0x0018, 0x4C2E, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0xF1, uint8_t(1 + card)}};
}

bool StartToolCards(const std::wstring& folder, int count, int percent) {
    qctest::CSimCards_t cards;
    cards.Library("flash_time_percent", percent);
    for (int i = 0; i < count; ++i) {
        char instance[16];
        std::snprintf(instance, sizeof instance, "4&f1&0&%04X", i);
        cards.Card(6, ToolCardSerial(i)).Pci(0x0006, 1, instance).Port().Capture(1);
    }
    const std::wstring description = folder + L"\\cards.ini";
    // Returns before the environment or the card API is touched.
    if (!qctest::WriteTextFile(description, cards.Text())) return false;
    SetEnvironmentVariableW(L"QCSIM_DESCRIPTION", description.c_str());
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    init.tool_flag = 1;
    return ZRApi_SystemInit(&init) == 0;
}
