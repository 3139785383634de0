#include "supervision/confirmed_client.h"

#include <string.h>

#include "base/state.h"
#include "base/text.h"

namespace {

// The first ready client since the slot was last free: a player who comes
// back from that host later counts as confirmed before his client is up.
void storeConfirmedAddress(int slot) {
    char* stored = sv.confirmedAddr[slot];
    if (stored[0]) return;
    trf(stored, sizeof sv.confirmedAddr[slot], "%.32s", sv.slots[slot].address);
    char* colon = strchr(stored, ':');
    if (colon) *colon = 0;
}

}  // namespace

// Only the confirmed address is kept yet: a ready client is neither
// challenged nor asked for its cvars.
void confirmedClientStep(stQvSv*, int slot, int32_t) { storeConfirmedAddress(slot); }
