// QuorinPlay: the application's start-up and exit, and its program-wide objects.
#pragma once

#include "common/langdictionary.h"

// The program's dictionary, loaded once at start-up.
extern CLangDictionary g_dictionary;

// Caption of the application's message boxes.
extern const wchar_t kAppName[];
