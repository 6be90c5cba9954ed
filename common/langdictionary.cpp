/*
 * Turns a language id and a module's own path into the path of one XML file, reads its captions
 * into a two-level map of UTF-16 texts, and puts them on windows. Load works out the path and
 * hands it to LoadFile, which fills the map through ReadTexts and ConvertCaption. GetText is the
 * single lookup, and Text and TranslateWindow build on it. Both loaders start with Clear, so a
 * failed load drops the texts of the language before it.
 */
#include "common/langdictionary.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>

namespace {

struct LANGUAGE_TAG {
    uint16_t id;
    const char* tag;
};

// Ids are compared whole, not by primary language: 2057 (British English) matches neither 9 nor
// 1033 and gets kDefaultTag.
const LANGUAGE_TAG kLanguageTags[] = {{9, "en-US"}, {1033, "en-US"}, {1028, "zh-TW"}};
const char kDefaultTag[] = "zh-CN";

// "\r", "\n" and "\t" written as two characters become the control characters.
void Unescape(std::wstring* text) {
    static const struct {
        const wchar_t* escape;
        wchar_t ch;
    } kEscapes[] = {{L"\\r", L'\r'}, {L"\\n", L'\n'}, {L"\\t", L'\t'}};
    for (const auto& e : kEscapes) {
        // The search resumes behind the character just written. In the four characters a, \, n, b
        // the pair at 1 becomes one line feed, and the next search starts at 2, on the b.
        for (size_t at = text->find(e.escape); at != std::wstring::npos; at = text->find(e.escape, at + 1))
            text->replace(at, 2, 1, e.ch);
    }
}

// UTF-8 to UTF-16, cut to the dictionary's text size with its terminator, then unescaped.
std::wstring ConvertCaption(const char* utf8) {
    std::wstring text;
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    // The length of -1 makes n count the terminator, so 1 is an empty caption and 0 a failed
    // conversion; both give an empty text.
    if (n <= 1) return text;
    text.resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &text[0], n);
    text.resize(size_t(n - 1));
    if (text.size() > LANG_DICT_TEXT_CHARS - 1) {
        // At most 4095 units stay. If unit 4094 is a high surrogate, 4094 stay. The cut comes
        // before the unescaping, so a cut text with escapes ends up shorter still.
        size_t keep = LANG_DICT_TEXT_CHARS - 1;
        // Never end on the first half of a surrogate pair.
        if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
        text.resize(keep);
    }
    Unescape(&text);
    return text;
}

// The `name` children with an integer id and a caption; the first text of an id stays.
void ReadTexts(const tinyxml2::XMLElement* parent, const char* name, CLangDictionary::TextMap* texts) {
    for (const tinyxml2::XMLElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name)) {
        int id = 0;
        const char* caption = e->Attribute("caption");
        if (e->QueryIntAttribute("id", &id) != tinyxml2::XML_SUCCESS || caption == nullptr) continue;
        // emplace leaves an existing entry alone. An empty caption is stored too, and GetText then
        // returns an empty text rather than NULL, so TranslateWindow blanks that control.
        texts->emplace(int32_t(id), ConvertCaption(caption));
    }
}

}  // namespace

const char* GetLanguageTag(uint16_t lang_id) {
    for (const LANGUAGE_TAG& t : kLanguageTags) {
        if (t.id == lang_id) return t.tag;
    }
    return kDefaultTag;
}

bool CLangDictionary::Load(HINSTANCE module, int32_t lang_id) {
    Clear();
    char module_path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, module_path, MAX_PATH);
    // A return of MAX_PATH means that the path was cut, and a cut path would name the wrong folder
    // or file.
    if (n == 0 || n >= MAX_PATH) return false;
    char* slash = std::strrchr(module_path, '\\');
    const char* file = slash ? slash + 1 : module_path;
    char base[100];
    // Searched from the file name on, so a dot in a folder name does not count: C:\kit.v2\view.exe
    // with id 1033 gives C:\kit.v2\Dictionary\en-US\view.xml.
    const char* dot = std::strrchr(file, '.');
    size_t base_len = dot ? size_t(dot - file) : std::strlen(file);
    if (base_len == 0 || base_len >= sizeof base) return false;
    std::memcpy(base, file, base_len);
    base[base_len] = '\0';
    if (slash) *slash = '\0';
    const char* folder = slash ? module_path : ".";
    uint16_t id = lang_id == 0 ? uint16_t(GetUserDefaultUILanguage()) : uint16_t(lang_id);
    char path[MAX_PATH];
    int len = std::snprintf(path, sizeof path, "%s\\Dictionary\\%s\\%s.xml", folder, GetLanguageTag(id), base);
    // snprintf returns the length the whole path needs, so a value of sizeof path or more means it
    // was cut.
    if (len < 0 || len >= int(sizeof path)) return false;
    return LoadFile(path);
}

bool CLangDictionary::LoadFile(const char* path) {
    Clear();
    if (path == nullptr || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return false;
    // Set before the parse, so FilePath names an existing file even when its XML turns out to be
    // unreadable.
    m_strFilePath = path;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.LoadFile(path) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) return false;
    TextMap global;
    ReadTexts(root, "string", &global);
    // Stored ahead of the windows, so a window element with id -10 is skipped once the root has
    // texts of its own.
    if (!global.empty()) m_mapWindows.emplace(int32_t(LANG_DICT_GLOBAL), std::move(global));
    for (const tinyxml2::XMLElement* w = root->FirstChildElement("window"); w; w = w->NextSiblingElement("window")) {
        int id = 0;
        // A repeated window id is skipped whole, not merged. A window without texts is not stored,
        // so it does not block a later one with its id.
        if (w->QueryIntAttribute("id", &id) != tinyxml2::XML_SUCCESS || m_mapWindows.count(id)) continue;
        TextMap texts;
        const char* caption = w->Attribute("caption");
        // Entered first, so a string with id -10 cannot replace it; likewise a string wins over a
        // control with the same id.
        if (caption && *caption) texts.emplace(int32_t(LANG_DICT_CAPTION), ConvertCaption(caption));
        ReadTexts(w, "string", &texts);
        ReadTexts(w, "control", &texts);
        if (!texts.empty()) m_mapWindows.emplace(int32_t(id), std::move(texts));
    }
    return true;
}

const wchar_t* CLangDictionary::GetText(int32_t window_id, int32_t text_id) const {
    auto w = m_mapWindows.find(window_id);
    if (w == m_mapWindows.end()) return nullptr;
    auto t = w->second.find(text_id);
    return t == w->second.end() ? nullptr : t->second.c_str();
}

const wchar_t* CLangDictionary::Text(int32_t window_id, int32_t text_id, const wchar_t* fallback) const {
    const wchar_t* text = GetText(window_id, text_id);
    return text ? text : fallback;
}

void CLangDictionary::TranslateWindow(HWND window, int32_t window_id) const {
    if (window == nullptr) return;
    if (const wchar_t* caption = GetText(window_id, LANG_DICT_CAPTION)) SetWindowTextW(window, caption);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        // GetDlgCtrlID gives 0 on failure and for a child without an id, so 0 cannot serve as a
        // key.
        if (id == 0) continue;
        if (const wchar_t* text = GetText(window_id, id)) SetWindowTextW(child, text);
    }
}

void CLangDictionary::Clear() {
    m_mapWindows.clear();
    m_strFilePath.clear();
}
