// CLangDictionary: the texts of one UI language, read from an XML dictionary file and keyed by
// window id and text id. Window -10 holds the program-wide texts; text -10 a window's caption.
// A missing file or text is normal: the resource text stays.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

enum { LANG_DICT_GLOBAL = -10, LANG_DICT_CAPTION = -10, LANG_DICT_TEXT_CHARS = 4096 };

// "en-US" for 9 and 1033, "zh-TW" for 1028, "zh-CN" for every other language id.
const char* GetLanguageTag(uint16_t lang_id);

class CLangDictionary {
public:
    typedef std::map<int32_t, std::wstring> TextMap;

    // Loads "<exe folder>\Dictionary\<tag>\<exe base name>.xml" for the language id (0: the
    // user's UI language). False when the module has no base name, a path does not fit, or the
    // file cannot be read; the dictionary is empty then.
    bool Load(HINSTANCE module, int32_t lang_id);
    bool LoadFile(const char* path);
    // The stored text, or NULL; valid until the next Load, LoadFile or Clear.
    const wchar_t* GetText(int32_t window_id, int32_t text_id) const;
    // The stored text, or fallback when there is none.
    const wchar_t* Text(int32_t window_id, int32_t text_id, const wchar_t* fallback = L"") const;
    // Sets the caption and the texts of the window's direct children that have stored texts.
    void TranslateWindow(HWND window, int32_t window_id) const;
    void Clear();

    const std::string& FilePath() const { return m_strFilePath; }

private:
    std::map<int32_t, TextMap> m_mapWindows;
    std::string m_strFilePath;
};
