// Query 'B': a server cvar's value on the asking player's console.
#include <ctype.h>
#include <limits.h>
#include <string.h>
#include <strings.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "data/session_log.h"
#include "protocol/client_messages.h"
#include "protocol/query_letters.h"

namespace {

// Each answer must be earned by this much of the player's time on the
// server, shared out over every query the module has taken.
constexpr int32_t kMsPerQuery = 5000;
constexpr int kNameMax = 255;

bool nameCharacter(unsigned char c) { return isalnum(c) || c == '_' || c == '.' || c == '-'; }

// Passwords stay hidden; so do the module's own settings, the guid cvars
// (another player's GUID is his identity to anyone who reports it) and the
// engine's pseudo-cvars that act when read, none of which a plain cvar name
// spells.
bool nameMayBeAnswered(const char* name) {
    if (strcasestr(name, "pass") || strncasecmp(name, "qv_", 3) == 0) return false;
    if (strncasecmp(name, "guid_qv_", 8) == 0 || strncasecmp(name, "guid_sv_", 8) == 0) return false;
    for (const char* p = name; *p; ++p)
        if (!nameCharacter((unsigned char)*p)) return false;
    return true;
}

bool withinRate(const stSvSlot& s) {
    int32_t elapsed = elapsedMs(localClockMs(), s.connectMs);
    return elapsed / sv.cvarQueryCount >= kMsPerQuery;
}

}  // namespace

void clientQueryB(stQvSv* game, int slot, char* query) {
    if (sv.qv_sv_CQC != 1) {
        char text[256];
        trf(text, sizeof text, "%cClient Query Capability is Currently Disabled on this Server", 'A');
        queueClientText(game, slot, text);
        return;
    }
    // Saturates: a counter that wrapped to 0 would be divided by.
    if (sv.cvarQueryCount < INT_MAX) ++sv.cvarQueryCount;
    const stSvSlot& s = sv.slots[slot];
    char name[kNameMax + 1];
    trf(name, sizeof name, "%s", query + 1);
    bool ignored = !withinRate(s) || !nameMayBeAnswered(name);
    char shown[QV_CLIENT_TEXT_MAX + 1];
    sv_print(game, 1, "%s (slot %d) query%s: %s", s.name, slot + 1, ignored ? "(Ignored)" : "",
             printableClientText(shown, sizeof shown, query + 1, ' '));
    if (ignored) return;
    char value[kNameMax + 1];
    if (!engineCvar(game, name, value, sizeof value)) return;
    char reply[525];
    trf(reply, sizeof reply, "%cSV_CVAR %s = \"%s\"", 'A', name, value);
    queueClientText(game, slot, reply);
}
