#include "tools/flash/flash_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_process.h"

namespace {

// Every text the tool shows is in each shipped language: the simplified-Chinese one word for
// word the program's own, the English one in English.
TEST(FlashTextsTest, EveryTextInEveryShippedLanguage) {
    for (const wchar_t* lang : {L"zh-CN", L"zh-TW", L"en-US"}) {
        const std::wstring path = qctest::BesideThisProgram(L"Dictionary\\") + lang + L"\\QuorinFlash.xml";
        CLangDictionary dictionary;
        ASSERT_TRUE(dictionary.LoadFile(std::string(path.begin(), path.end()).c_str())) << path;
        for (size_t i = 0; i < kFlashTextCount; ++i) {
            const FLASH_TEXT& t = kFlashTexts[i];
            SCOPED_TRACE(std::wstring(lang) + L" " + std::to_wstring(t.window) + L"," + std::to_wstring(t.id));
            const wchar_t* text = dictionary.GetText(t.window, t.id);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text[0], L'\0');
            if (lang == std::wstring(L"zh-CN")) {
                EXPECT_STREQ(text, t.fallback);
            }
            if (lang == std::wstring(L"en-US")) {
                for (const wchar_t* c = text; *c; ++c) ASSERT_LT(unsigned(*c), 128u) << text;
            }
        }
    }
}

}  // namespace
