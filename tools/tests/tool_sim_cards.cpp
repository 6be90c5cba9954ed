#include "tools/tests/tool_sim_cards.h"

#include <cstdio>

#include "cardapi/zrapi.h"
#include "tests/support/text_file.h"

GUID ToolCardSerial(int card) {
    return {GetCurrentProcessId(), 0x0018, 0x4C2E, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0xF1, uint8_t(1 + card)}};
}

bool StartToolCards(const std::wstring& folder, int count, int percent) {
    std::string text = "[library]\nflash_time_percent = " + std::to_string(percent) + "\n";
    for (int i = 0; i < count; ++i) {
        char card[400];
        std::snprintf(card, sizeof card,
                      "[card]\ncard_type = 6\nserial = {%08lX-0018-4C2E-9A11-00000000F1%02X}\n"
                      "device_path = \\\\?\\pci#ven_5143&dev_0006&subsys_00065143&rev_01#4&f1&0&%04X#"
                      "{8C3F2A61-4B7E-4D2A-9E15-3A6C0B7D52F1}\n[port]\ncapture = 1\n",
                      ToolCardSerial(i).Data1, 1 + i, i);
        text += card;
    }
    const std::wstring description = folder + L"\\cards.ini";
    if (!qctest::WriteTextFile(description, text)) return false;
    SetEnvironmentVariableW(L"QCSIM_DESCRIPTION", description.c_str());
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    init.tool_flag = 1;
    return ZRApi_SystemInit(&init) == 0;
}
