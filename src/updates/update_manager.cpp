#include "updates/update_manager.h"

void (*updateRunProbe)(stQvSv* game) = nullptr;

// Does nothing yet: without security records no newer module is known, so
// nothing is requested or installed and no restart is asked for.
void sv_updateModules(stQvSv* game) {
    if (updateRunProbe) updateRunProbe(game);
}
