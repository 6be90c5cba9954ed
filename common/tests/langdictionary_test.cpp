/*
 * Checks the dictionary of translated texts against small XML files that the tests write
 * themselves. A test writes a file, loads it and asks for texts by a pair of window id and item
 * id, where -10 as the window means a text outside any window and -10 as the item means the
 * window's own caption. The fixture's one dictionary is loaded several times within some tests, so
 * they also show what a later load does to earlier contents. The last two tests cover the search
 * for a file by language and the translation of live windows.
 */
#include "common/langdictionary.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_process.h"
#include "tests/support/text_file.h"

namespace {

// Casts each character to a char, which is exact for ASCII only; the paths and tags passed in have
// to be ASCII.
std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += char(c);
    return s;
}

class LangDictionaryTest : public ::testing::Test {
protected:
    LangDictionaryTest() : m_folder(L"dict") {}
    // Returns a narrow path because LoadFile takes one. A second call under the same name
    // overwrites the first file; another name keeps both for later loads.
    std::string Write(const std::string& xml, const wchar_t* name = L"d.xml") {
        std::wstring path = m_folder.Path() + L"\\" + name;
        EXPECT_TRUE(qctest::WriteTextFile(path, xml));
        return Narrow(path);
    }
    qctest::CTempFolder_t m_folder;
    CLangDictionary m_dict;
};

TEST(LanguageTagTest, TagsByLanguageId) {
    // 9 is English without a region and 1033 its US form, yet 2057, British English, gets zh-CN,
    // as does 0. 3076, Hong Kong, does not share the tag of 1028, Taiwan.
    const struct {
        uint16_t id;
        const char* tag;
    } cases[] = {{9, "en-US"},    {1033, "en-US"}, {1028, "zh-TW"}, {2052, "zh-CN"}, {3076, "zh-CN"},
                 {4100, "zh-CN"}, {5124, "zh-CN"}, {2057, "zh-CN"}, {0, "zh-CN"}};
    for (const auto& c : cases) EXPECT_STREQ(GetLanguageTag(c.id), c.tag) << c.id;
}

TEST_F(LangDictionaryTest, ReadsWindowsAndProgramTexts) {
    // Good entries are mixed with ones that are dropped: no caption, no id, or an id that is not a
    // number. Where an id comes twice the earlier entry stays, so 1004 keeps its first text and
    // nothing of the second window 102 is stored. The doubled backslashes put a backslash and a
    // letter into the file, which the loader turns into a real line feed, tab or carriage return.
    std::string path = Write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dict>\n"
        "  <string id=\"100\" caption=\"程序 &amp; 卡\"/>\n"
        "  <string id=\"101\"/>\n"
        "  <string caption=\"no id\"/>\n"
        "  <window id=\"102\" caption=\"主窗口\">\n"
        "    <string id=\"-10\" caption=\"not the caption\"/>\n"
        "    <string id=\"1003\" caption=\"open\"/>\n"
        "    <control id=\"1003\" caption=\"control loses\"/>\n"
        "    <control id=\"1004\" caption=\"one\\ntwo\\tthree\\rfour\"/>\n"
        "    <control id=\"x\" caption=\"bad id\"/>\n"
        "    <control id=\"1004\" caption=\"second of an id\"/>\n"
        "  </window>\n"
        "  <window id=\"102\" caption=\"again\"><control id=\"1005\" caption=\"ignored\"/></window>\n"
        "  <window id=\"129\" caption=\"\"><control id=\"1050\" caption=\" 端口 \"/></window>\n"
        "  <window id=\"130\"/>\n"
        "  <window caption=\"no id\"><control id=\"1\" caption=\"x\"/></window>\n"
        "</dict>\n");
    ASSERT_TRUE(m_dict.LoadFile(path.c_str()));
    EXPECT_EQ(m_dict.FilePath(), path);
    // An empty caption counts as none, so window 129 has no text of its own while its control 1050
    // is kept, with the spaces around it.
    const struct {
        int window, id;
        const wchar_t* text;  // NULL: not stored
    } cases[] = {
        {-10, 100, L"程序 & 卡"},
        {-10, 101, nullptr},
        {102, -10, L"主窗口"},
        {102, 1003, L"open"},
        {102, 1004, L"one\ntwo\tthree\rfour"},
        {102, 1005, nullptr},
        {102, 999, nullptr},
        {129, -10, nullptr},
        {129, 1050, L" 端口 "},
        {130, -10, nullptr},
        {555, 1, nullptr},
    };
    for (const auto& c : cases) {
        const wchar_t* text = m_dict.GetText(c.window, c.id);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << c.window << "," << c.id;
        } else {
            ASSERT_NE(text, nullptr) << c.window << "," << c.id;
            EXPECT_STREQ(text, c.text) << c.window << "," << c.id;
        }
    }
    // GetText reports a missing text as NULL; Text puts the given default in its place, or an
    // empty string if there is no default.
    EXPECT_STREQ(m_dict.Text(102, 999, L"built-in"), L"built-in");
    EXPECT_STREQ(m_dict.Text(555, 1), L"");
}

TEST_F(LangDictionaryTest, OverlongCaptionIsCutWithItsTerminator) {
    std::string path = Write("<d><string id=\"1\" caption=\"" + std::string(5000, 'a') + "\"/></d>");
    ASSERT_TRUE(m_dict.LoadFile(path.c_str()));
    ASSERT_NE(m_dict.GetText(-10, 1), nullptr);
    // The limit includes the terminator, so of the 5000 letters one fewer than
    // LANG_DICT_TEXT_CHARS remain.
    EXPECT_EQ(std::wstring(m_dict.GetText(-10, 1)), std::wstring(LANG_DICT_TEXT_CHARS - 1, L'a'));
}

TEST_F(LangDictionaryTest, UnreadableFilesLeaveItEmpty) {
    std::string good = Write("<d><string id=\"1\" caption=\"x\"/></d>");
    ASSERT_TRUE(m_dict.LoadFile(good.c_str()));
    // The string element is never closed, so the end tag of d does not match. The separate name
    // leaves the good file in place for the reload below.
    std::string malformed = Write("<d><string id=\"1\" caption=\"x\"></d>", L"bad.xml");
    EXPECT_FALSE(m_dict.LoadFile(malformed.c_str()));
    // A failed load drops the texts of the load before instead of keeping them.
    EXPECT_EQ(m_dict.GetText(-10, 1), nullptr);
    // Fills the dictionary again, so that the missing file also has something to clear.
    ASSERT_TRUE(m_dict.LoadFile(good.c_str()));
    EXPECT_FALSE(m_dict.LoadFile((Narrow(m_folder.Path()) + "\\missing.xml").c_str()));
    EXPECT_EQ(m_dict.GetText(-10, 1), nullptr);
    EXPECT_TRUE(m_dict.FilePath().empty());
    EXPECT_FALSE(m_dict.LoadFile(nullptr));
}

// The file beside the program, in the folder of the language's tag.
TEST_F(LangDictionaryTest, LoadFindsTheLanguageFolderBesideTheProgram) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring base = exe;
    // Cuts the program's path down to its bare name: from C:\\t\\tests.exe to tests.exe, then to
    // tests, which names the XML file in each language folder.
    base = base.substr(base.rfind(L'\\') + 1);
    base = base.substr(0, base.rfind(L'.'));
    const char* tags[] = {"en-US", "zh-TW", "zh-CN"};
    for (const char* tag : tags) {
        // All the tags are five characters long, so tag + 5 is the end of each.
        std::wstring wtag(tag, tag + 5);
        std::wstring folder = qctest::BesideThisProgram(L"Dictionary");
        // The result is not checked, as the folder may exist from an earlier run; a folder that
        // could not be made shows when the file is written.
        CreateDirectoryW(folder.c_str(), nullptr);
        folder += L"\\" + wtag;
        CreateDirectoryW(folder.c_str(), nullptr);
        // The only text in each file is its own tag, so the text read back tells which folder was
        // used.
        ASSERT_TRUE(qctest::WriteTextFile(folder + L"\\" + base + L".xml",
                                          std::string("<d><string id=\"1\" caption=\"") + tag + "\"/></d>"));
    }
    const struct {
        int32_t lang;
        const wchar_t* text;
    } cases[] = {{1033, L"en-US"}, {9, L"en-US"}, {1028, L"zh-TW"}, {2057, L"zh-CN"}, {2052, L"zh-CN"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m_dict.Load(nullptr, c.lang)) << c.lang;
        EXPECT_STREQ(m_dict.Text(-10, 1), c.text) << c.lang;
    }
    // Language 0 stands for the user's interface language here, whereas GetLanguageTag(0) is plain
    // zh-CN. The expected tag is worked out at run time so that the test holds on a machine of any
    // language.
    ASSERT_TRUE(m_dict.Load(nullptr, 0));
    EXPECT_EQ(Narrow(m_dict.Text(-10, 1)), GetLanguageTag(GetUserDefaultUILanguage()));
}


TEST_F(LangDictionaryTest, TranslateWindowSetsCaptionAndDirectChildrenOnly) {
    std::string path = Write(
        "<d><window id=\"7\" caption=\"translated\">"
        "<control id=\"11\" caption=\"eleven\"/><control id=\"13\" caption=\"grandchild\"/>"
        "</window><window id=\"8\" caption=\"\"><control id=\"11\" caption=\"x\"/></window></d>");
    ASSERT_TRUE(m_dict.LoadFile(path.c_str()));
    HWND parent = CreateWindowExW(0, L"STATIC", L"own", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // For a child window the menu argument of CreateWindowExW carries the child's id, by which the
    // dictionary entry is found.
    auto child = [](HWND p, int id, const wchar_t* text) {
        return CreateWindowExW(0, L"STATIC", text, WS_CHILD, 0, 0, 10, 10, p, HMENU(INT_PTR(id)), nullptr, nullptr);
    };
    HWND c11 = child(parent, 11, L"a");
    HWND c12 = child(parent, 12, L"b");
    HWND c0 = child(parent, 0, L"c");
    // Id 13 does have an entry under window 7, so this text stays only because the translation
    // stops at direct children.
    HWND c13 = child(c11, 13, L"d");
    auto text = [](HWND w) {
        wchar_t buf[64] = {};
        GetWindowTextW(w, buf, 64);
        return std::wstring(buf);
    };
    // Window 8 goes first, while the parent still has its own text: an empty caption must not
    // blank it.
    m_dict.TranslateWindow(parent, 8);
    EXPECT_EQ(text(parent), L"own");
    m_dict.TranslateWindow(parent, 7);
    EXPECT_EQ(text(parent), L"translated");
    EXPECT_EQ(text(c11), L"eleven");
    EXPECT_EQ(text(c12), L"b");
    EXPECT_EQ(text(c0), L"c");
    EXPECT_EQ(text(c13), L"d");
    m_dict.TranslateWindow(nullptr, 7);
    // Destroys the children and the grandchild along with the parent.
    DestroyWindow(parent);
}

}  // namespace
