// The lists a player may ask for: who is on the server, the names known for
// one of them, and where power kicking stands.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/player_lookup.h"
#include "base/clock.h"
#include "base/state.h"
#include "data/aliases.h"
#include "protocol/client_queries.h"
#include "protocol/query_letters.h"

namespace {

// Returns a pointer into the slot, not a copy: a 32-character GUID is shown from index 24, and one
// of 8 characters or fewer is shown whole.
const char* guidTail(const stSvSlot& s) {
    size_t n = strlen(s.guid);
    return n > 8 ? s.guid + n - 8 : s.guid;
}

// Puts the slot's registered names under the player's own line. The callers do not count these
// lines in their totals.
void addRegisteredLines(stSvListReply& reply, int slot) {
    stSvRegisteredLines reg;
    registeredNameLines(slot, &reg);
    for (int k = 0; k < reg.count; ++k) reply.line("%s\r\n", reg.text[k]);
}

// An alias counts only when it is more than the shown name in another case.
const char* aliasMarker(int slot) {
    const char* alias = sv_seekAlias1(slot);
    // Colour codes are stripped from the shown name first, so the alias "bob" earns no marker
    // beside "^1Bob".
    if (!alias || strcasecmp(alias, stripColourCodes(sv.slots[slot].name)) == 0) return "";
    return "~ALIAS~";
}

}  // namespace

// Sends a heading, one line per slot past SLOT_PRE and a closing count. The clock is read once, so
// the figures of all players refer to the same moment.
void clientQueryD(stQvSv* game, int slot, char*) {
    int32_t now = localClockMs();
    stSvListReply reply(game, slot);
    reply.begin("%c^5Player List: [Slot #] [GUID] [Status] [Auth Rate] [Recent SS] [Name]\r\n", 'A');
    int listed = 0;
    for (int i = 0; i < QV_SLOTS; ++i) {
        const stSvSlot& s = sv.slots[i];
        if (s.state <= SLOT_PRE) continue;
        // The rate comes in tenths and is split for printing: 125 is shown as 12.5.
        int64_t rate = authRateTenths(s, now);
        reply.line("^5%-2d %s(%s) %-4s %ld.%ld %d %s%s\r\n", i + 1, guidTail(s), s.guidStatus,
                   slotStateName(s.state), (long)(rate / 10), (long)(rate % 10), recentScreenshots(s, now),
                   aliasMarker(i), s.name);
        addRegisteredLines(reply, i);
        ++listed;
    }
    reply.end("^5End of Player List (%d Player%s)", listed, listed == 1 ? "" : "s");
}

// Lists the aliases of the slot whose number follows the query letter. Each refusal is a single
// end() without a begin(), so the asker still gets an answer.
void clientQueryT(stQvSv* game, int slot, char* query) {
    stSvListReply reply(game, slot);
    if (sv.qv_sv_aliasmax <= 0) {
        reply.end("%c^5Alias Tracking Facility is currently disabled on this server", 'A');
        return;
    }
    long n = strtol(query + 1, nullptr, 10);
    // The order matters: n - 1 may index the slots only once n is known to lie within 1 to
    // QV_SLOTS. Text without a number reads as 0 and is refused here.
    if (n < 1 || n > QV_SLOTS || sv.slots[n - 1].state <= SLOT_PRE) {
        reply.end("%c^5Invalid Slot Number (%d) Specified (Server Alias Limit is %lu)", 'A', (int)n,
                  (unsigned long)sv.qv_sv_aliasmax);
        return;
    }
    // Players type slot numbers from 1, while the array counts from 0: 5 reads slots[4].
    int listed = (int)n - 1;
    reply.begin("%c^5Alias List for (slot #%d) %s\r\n[Count] [First Used] [Last Used] [Alias] (Server Alias Limit is %lu)\r\n",
                'A', (int)n, sv.slots[listed].name, (unsigned long)sv.qv_sv_aliasmax);
    int count = 0;
    stSvKeyRun run = slotAliases(listed);
    // The run yields one record at a time, and a null ends the list.
    while (const auto* r = static_cast<const stSvAlias*>(run.next())) {
        reply.line("^5%lu %lu %lu %s\r\n", (unsigned long)r->useCount, (unsigned long)r->firstUsed,
                   (unsigned long)r->lastUsed, r->alias);
        ++count;
    }
    reply.end("^5End of Alias List (%d Alias%s)", count, count == 1 ? "" : "es");
}

void clientQueryJ(stQvSv* game, int slot, char*) {
    stSvListReply reply(game, slot);
    reply.begin("%c^5Power Kicking %s: [Slot #] [Power] [Points Against] [GUID] [Name]\r\n", 'A',
                sv.qv_sv_PowerKickLen != 0 ? "Enabled" : "Disabled");
    int listed = 0;
    for (int i = 0; i < QV_SLOTS; ++i) {
        const stSvSlot& s = sv.slots[i];
        // Unlike the player list, this one also has an upper bound: states beyond SLOT_OK are left
        // out.
        if (s.state < SLOT_INIT || s.state > SLOT_OK) continue;
        // Points are shown against the configured minimum, so 3 points with a minimum of 10 read
        // "3/10".
        reply.line("^5%-2d %d %d/%d %s(%s) %s\r\n", i + 1, (int)s.power, (int)s.votePoints, (int)sv.qv_sv_PowerMin,
                   guidTail(s), s.guidStatus, s.name);
        addRegisteredLines(reply, i);
        ++listed;
    }
    reply.end("^5End of Power List (%d Player%s)", listed, listed == 1 ? "" : "s");
}
