#ifndef QV_SUPERVISION_HOUSEKEEPING_H
#define QV_SUPERVISION_HOUSEKEEPING_H

#include "qv/qvsv.h"

int sv_generalHousekeeping(stQvSv* game);

#endif
