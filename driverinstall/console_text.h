// Text helpers of the installer: formatting with the length checked, console output, names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

using NameList = std::vector<std::wstring>;

// Formats into buffer (size characters with the NUL); false and an empty buffer when the text
// would not fit.
bool FormatChecked(wchar_t* buffer, size_t size, const wchar_t* format, ...);
// Writes wide text to standard output.
void Say(const wchar_t* format, ...);

// "folder\name" into out (MAX_PATH characters); an over-long path is reported and refused.
bool JoinPath(wchar_t* out, const wchar_t* folder, const wchar_t* name);
// "first.second" into out (size characters); an over-long name is reported and refused.
bool JoinName(wchar_t* out, size_t size, const wchar_t* first, const wchar_t* second);

// The part of a path after its last folder separator.
const wchar_t* FileNamePart(const wchar_t* path);
// A name with no folder part: not empty, no '\', '/' or ':', and not only dots and blanks.
bool IsPlainName(const wchar_t* name);
// Names compare without regard to case.
bool ListHas(const NameList& list, const wchar_t* name);
