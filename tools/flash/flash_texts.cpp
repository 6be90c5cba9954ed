/*
 * Keeps the tool's built-in message texts in one table and looks them up by window and id. The row
 * found is only the fallback passed to the dictionary, which makes the final choice.
 */
#include "tools/flash/flash_texts.h"

const FLASH_TEXT kFlashTexts[] = {
    {LANG_DICT_GLOBAL, FLASH_START_CARDS_HELD, L"板卡的系统资源已经有程序占用了，请先关闭再运行此程序"},
    {LANG_DICT_GLOBAL, FLASH_START_TAKE_CARDS,
     L"本程序需要独占板卡资源并清除所有对板卡的调用，请确认已关闭所有使用板卡的应用程序，是否继续"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_BUSY, L"请等待当前的 Flash Rom 完成"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_NO_CARD, L"没有选择板卡"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_OPEN_FILE, L"打开文件失败"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_READ_FILE, L"读取文件发生错误"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_OPEN_CARD, L"打开板卡失败"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_POWER_OFF, L"是否立即关闭操作系统并关闭计算机电源?"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_UPDATED_CAPTION, L"fireware更新成功"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_POWER_OFF_BY_HAND, L"请手动执行关闭计算机电源"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_SERIAL_WRITTEN, L"更新成功"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_SERIAL_FAILED, L"更新失败，请再试一次"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_RESTART_WARNING, L"请关闭所有的应用程序，在重新启动计算机后再更新fireware"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_FAILED_CAPTION, L"fireware更新失败"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_RESTART_BY_HAND, L"请手动重新启动计算机"},
    {FLASH_TEXT_WINDOW, FLASH_MSG_IMAGE_SIZE, L"固件映像为空或大于板卡的 Flash ROM。"},
};
// Computed here because other files see the array only as an extern without a bound, where sizeof
// cannot be applied.
const size_t kFlashTextCount = sizeof(kFlashTexts) / sizeof(kFlashTexts[0]);

const wchar_t* FlashText(const CLangDictionary& dictionary, int32_t window, int32_t id) {
    const wchar_t* fallback = L"";
    // Ids 100 and 101 appear under both windows, so the window must match too. A pair with no row
    // leaves the fallback empty.
    for (const FLASH_TEXT& text : kFlashTexts)
        if (text.window == window && text.id == id) fallback = text.fallback;
    return dictionary.Text(window, id, fallback);
}
