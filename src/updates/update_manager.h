#ifndef QV_UPDATES_UPDATE_MANAGER_H
#define QV_UPDATES_UPDATE_MANAGER_H

#include "qv/qvsv.h"

// One pass of the update manager: requests, converts and installs newer
// modules; a new server module sets the game's restart-pending flag.
void sv_updateModules(stQvSv* game);

// Told of every run while the manager itself does nothing, so that the
// roads that make it run can be watched; NULL in a game.
extern void (*updateRunProbe)(stQvSv* game);

#endif
