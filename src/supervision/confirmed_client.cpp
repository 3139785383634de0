#include "supervision/confirmed_client.h"

#include <string.h>

#include "admin/cvar_ranges.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "supervision/auth_challenge.h"
#include "supervision/auto_screenshots.h"
#include "supervision/cvar_checks.h"
#include "supervision/pattern_entries.h"
#include "supervision/restriction_notice.h"

namespace {

// Clients older than this know only the challenge.
constexpr int32_t kFullClientVersion = 900;

// The first ready client since the slot was last free: a player who comes
// back from that host later counts as confirmed before his client is up.
void storeConfirmedAddress(int slot) {
    char* stored = sv.confirmedAddr[slot];
    if (stored[0]) return;
    trf(stored, sizeof sv.confirmedAddr[slot], "%.32s", sv.slots[slot].address);
    char* colon = strchr(stored, ':');
    if (colon) *colon = 0;
}

// True when the client was just told the size of the cvar range list: it
// reads the list before anything else is asked of it.
bool confirm(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    if (s.confirmed > 0) return false;
    s.confirmed = 1;
    s.dlRequests = 0;
    if (cvarRangeList.count < 1) return false;
    listCvarRanges(game, slot, -1);
    return true;
}

}  // namespace

void confirmedClientStep(stQvSv* game, int slot, int32_t now) {
    storeConfirmedAddress(slot);
    if (confirm(game, slot)) return;
    if (!sv.slots[slot].noticeSent) restrictionNotice(game, slot);
    sv.slots[slot].initTries = 0;
    authChallengeStep(game, slot, now);
    if (sv.clientVersion < kFullClientVersion) return;
    screenshotProbe(game, slot, now);
    cvarRangeWalk(game, slot, now);
    reportedNameWalk(game, slot);
    cvarPulses(game, slot, now);
    patternEntries(game, slot, now);
}
