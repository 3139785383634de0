#include "supervision/deferred_violations.h"

#include <string.h>
#include <strings.h>

#include "admin/ban_list.h"
#include "admin/kick.h"
#include "base/clock.h"
#include "base/state.h"
#include "supervision/violations.h"

namespace {

constexpr int32_t kDeferMs = 40000;
const char kPriorKick[] = "Prior Kick/Ban";

// The pulse turn spares 127.0.0.1 as well; the player query does not.
bool onServerHost(const char* address, PriorKickCaller caller) {
    return strncasecmp(address, "loopback", 8) == 0 || strncasecmp(address, "localhost", 9) == 0 ||
           (caller == PRIOR_KICK_PULSE && strncmp(address, "127.0.0.1", 9) == 0);
}

}  // namespace

bool deferredViolationStep(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (s.deferredCode == 0 || elapsedMs(now, s.deferredMs) <= kDeferMs) return false;
    // The text came from a client or a server: never a format of its own.
    // An empty format gives the code's default text, in the log line too.
    const char* defaultText = "";
    if (s.deferredText[0])
        sv_handleViolation(game, slot, s.deferredCode, "%s", s.deferredText);
    else
        sv_handleViolation(game, slot, s.deferredCode, defaultText);
    s.deferredCode = 0;
    s.deferredText[0] = 0;
    return true;
}

// The removal's own refusals (bots, host names) are printed by removePlayer.
// Another player's kick is no prior kick of a player who shares his GUID text.
bool enforcePriorKick(stQvSv* game, int slot, PriorKickCaller caller) {
    if (!game || slot < 0 || slot >= QV_SLOTS) return false;
    const stSvSlot& s = sv.slots[slot];
    if (guidIsShared(s.guid) || onServerHost(s.address, caller)) return false;
    int minutes = banMinutesLeft(s.guid);
    if (minutes == 0) return false;
    removePlayer(game, slot, minutes, kPriorKick);
    return true;
}
