// Violations parked in a player's slot record and raised once they are due.
#ifndef QV_SUPERVISION_DEFERRED_VIOLATIONS_H
#define QV_SUPERVISION_DEFERRED_VIOLATIONS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Raises the slot's parked violation when more than 40 s have passed since
// its base time, and clears it; true when it did (the slot's turn ends).
bool raiseDeferredViolation(stQvSv* game, int slot, int32_t now);

#endif
