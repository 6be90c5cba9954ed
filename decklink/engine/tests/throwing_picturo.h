// An image library converter that throws from its conversion, as another maker's library may:
// built with exceptions in a file of its own.
#pragma once

#include "cardapi/picturo.h"

// Released with Release().
IPicturo2* NewThrowingPicturo();
