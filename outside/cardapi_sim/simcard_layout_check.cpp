// Compiles the shared layouts of the simulated card API in every architecture, so that their
// assertions hold for the 32-bit client library too.
#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_caps.h"
#include "outside/cardapi_sim/simcard_control.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "outside/cardapi_sim/simcard_share.h"
