// What the pulse turn does because of something earlier: violations parked
// in the slot record, and players whose GUID still has a kick or a ban.
#ifndef QV_SUPERVISION_DEFERRED_VIOLATIONS_H
#define QV_SUPERVISION_DEFERRED_VIOLATIONS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Raises the parked violation more than 40 s after its time and clears it;
// true when it raised one (the slot's turn ends).
bool deferredViolationStep(stQvSv* game, int slot, int32_t now);
enum PriorKickCaller { PRIOR_KICK_PULSE, PRIOR_KICK_QUERY };
// Removes again, with "Prior Kick/Ban", a player whose GUID has a running
// kick or ban, for the minutes left; the ban list is not changed. True when
// it removed him or refused to (the pulse turn ends). The player query calls
// it with PRIOR_KICK_QUERY.
bool enforcePriorKick(stQvSv* game, int slot, PriorKickCaller caller = PRIOR_KICK_PULSE);

#endif
