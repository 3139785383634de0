#ifndef QV_UPDATES_MASTER_QUERY_H
#define QV_UPDATES_MASTER_QUERY_H

#include <stdint.h>

#include "qv/qvsv.h"

// Every 20 minutes asks the next security server for its files.
void sv_queryMasters(stQvSv* game, int32_t now);

#endif
