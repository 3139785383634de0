#ifndef QV_DATA_DATA_FILES_H
#define QV_DATA_DATA_FILES_H

#include "qv/qvsv.h"

// Appends the ban, power, rcon and map files and the security database to
// their lists.
void sv_loadDataFiles(stQvSv* game);

#endif
