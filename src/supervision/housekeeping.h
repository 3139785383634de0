#ifndef QV_SUPERVISION_HOUSEKEEPING_H
#define QV_SUPERVISION_HOUSEKEEPING_H

#include "qv/qvsv.h"

// A first half that ran longer than this leaves the second half to a later
// pass.
#define QV_HOUSEKEEPING_BUDGET_MS 39

// One housekeeping pass: 0 while the module is disabled, else 1.
int sv_generalHousekeeping(stQvSv* game);

#endif
