// Compiles every declaration header once, so that each build checks every record layout.
#include "cardapi/fourcc.h"
#include "cardapi/mediasample.h"
#include "cardapi/picturo.h"
#include "cardapi/zrapi.h"
#include "cardapi/zrcrossapi.h"
