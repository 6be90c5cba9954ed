#include "outside/cardapi_sim/sim_logger.h"

void CSimLogger::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogA("@ZRSIM@ ", format, args);
    va_end(args);
}
