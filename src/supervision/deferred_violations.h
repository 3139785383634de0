// What the pulse turn does because of something earlier: violations parked
// in the slot record, and players whose GUID still has a kick or a ban.
#ifndef QV_SUPERVISION_DEFERRED_VIOLATIONS_H
#define QV_SUPERVISION_DEFERRED_VIOLATIONS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Raises the parked violation more than 40 s after its time and clears it;
// true when it raised one (the slot's turn ends).
bool deferredViolationStep(stQvSv* game, int slot, int32_t now);
// Removes again, with "Prior Kick/Ban", a player whose GUID has a running
// kick or ban; true when it removed him or refused to (the turn ends).
bool enforcePriorKick(stQvSv* game, int slot);

#endif
