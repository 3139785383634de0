#ifndef QV_DATA_DATA_FILES_H
#define QV_DATA_DATA_FILES_H

#include "qv/qvsv.h"

// Appends the ban, power, rcon and map files and the security database to
// their lists; nothing is emptied first.
void sv_loadDataFiles(stQvSv* game);

// The steps, each reading its file under the home directory.
void loadPowerFile(stQvSv* game);
void loadRconFile(stQvSv* game);
void loadMapFile(stQvSv* game);

#endif
