#ifndef QV_SUPERVISION_CHORES_H
#define QV_SUPERVISION_CHORES_H

#include <stdint.h>

#include "qv/qvsv.h"

// Per-player timers of every slot in INIT, UPDT or OK, and the heavier
// checks for one of them, the pulse slot, which moves on one slot a pass.
void sv_doClientRelatedChores(stQvSv* game, int32_t now);

// The signed number after the first `key` (found without case) in a score
// text, as strtol reads it; 0 when the text does not hold the key.
int32_t scoreTextValue(const char* text, const char* key);

#endif
