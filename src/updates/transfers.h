#ifndef QV_UPDATES_TRANSFERS_H
#define QV_UPDATES_TRANSFERS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Completes finished file transfers and frees stalled ones.
void sv_checkKrnfc(stQvSv* game, int32_t now);

#endif
