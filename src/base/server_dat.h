// qvsv.dat: the next screenshot and log serials, run as console lines at
// the next start-up.
#ifndef QV_BASE_SERVER_DAT_H
#define QV_BASE_SERVER_DAT_H

#include "qv/qvsv.h"

void writeServerDat(stQvSv* game);

#endif
