// The state-OK steps that ask a player's client for its cvars: the walk over
// the cvar range list, the walk over the names the client reported, and the
// timed name-list pulses.
#ifndef QV_SUPERVISION_CVAR_CHECKS_H
#define QV_SUPERVISION_CVAR_CHECKS_H

#include <stdint.h>

#include "qv/qvsv.h"

void cvarRangeWalk(stQvSv* game, int slot, int32_t now);
// At most one slot per chores pass is sent reported-name queries.
void reportedNameWalk(stQvSv* game, int slot);
void cvarPulses(stQvSv* game, int slot, int32_t now);

#endif
