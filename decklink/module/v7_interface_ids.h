// Identifiers of the version-7 input and output interfaces, which the server refuses by name.
// Our headers carry no definition of those interfaces (their methods are not served), only
// these identifiers.
#pragma once

#include <windows.h>

extern const IID IID_IDeckLinkInput_v7_6;
extern const IID IID_IDeckLinkInput_v7_3;
extern const IID IID_IDeckLinkInput_v7_1;
extern const IID IID_IDeckLinkOutput_v7_6;
extern const IID IID_IDeckLinkOutput_v7_3;
extern const IID IID_IDeckLinkOutput_v7_1;
