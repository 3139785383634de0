#ifndef QV_SUPERVISION_CHORES_H
#define QV_SUPERVISION_CHORES_H

#include <stdint.h>

#include "qv/qvsv.h"

// Per-player timers of every slot in INIT, UPDT or OK, and the pulse slot.
void sv_doClientRelatedChores(stQvSv* game, int32_t now);

#endif
