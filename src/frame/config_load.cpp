#include "frame/config_load.h"

#include "frame/state.h"

// The configuration files arrive with the command processor that runs them.
void sv_loadConfig(stQvSv*) {
    if (!sv.enabled) return;
}
