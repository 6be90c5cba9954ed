// The clip decoder's factory inside the library (IClipDecoder is in the public header).
#pragma once

#include "testsignal/testsignal.h"

// A new clip decoder, allocated zeroed and constructed; NULL when memory runs out.
IClipDecoder* CreateClipDecoder();
