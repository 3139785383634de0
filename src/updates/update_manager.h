#ifndef QV_UPDATES_UPDATE_MANAGER_H
#define QV_UPDATES_UPDATE_MANAGER_H

#include "qv/qvsv.h"

// One pass of the update manager: works out the versions the security
// records advertise, requests the missing update files and converts,
// test-loads and installs a complete set; a new server module sets the
// game's restart-pending flag, a new plug-in is loaded at once.
void sv_updateModules(stQvSv* game);

// Told of every run, so that the roads that make the manager run can be
// watched; NULL in a game.
extern void (*updateRunProbe)(stQvSv* game);

#endif
