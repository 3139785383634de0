#include "supervision/chores.h"

#include "base/state.h"
#include "supervision/deferred_violations.h"

// Until the per-player steps come, the chores raise only parked violations,
// at every pass.
void sv_doClientRelatedChores(stQvSv* game, int32_t now) {
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        int state = sv.slots[slot].state;
        if (state >= SLOT_INIT && state <= SLOT_OK) raiseDeferredViolation(game, slot, now);
    }
}
