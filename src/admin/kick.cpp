/*
 * Turns the kick and ban commands into a ban-list record, notices to the clients and an engine
 * drop. Both commands go through kickPlayer, which finds the slot and picks kickForm or banForm by
 * the sign of the minutes. Each form spares server hosts, writes its record if one is due, and
 * only then calls removePlayer. A record that cannot be added therefore stops the removal. The ban
 * list gets the reason whole, while removePlayer gets the part before "|".
 */
#include "admin/kick.h"

#include <string.h>
#include <strings.h>

#include "admin/ban_list.h"
#include "admin/client_text.h"
#include "admin/command_processor.h"
#include "admin/player_lookup.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// Removal texts are at most this long.
const int kRemovalText = 2048;
// Ban notices and ban reasons are at most this long.
const int kBanText = 255;

bool beginsNoCase(const char* text, const char* prefix) { return strncasecmp(text, prefix, strlen(prefix)) == 0; }

// The two words are matched as prefixes in any case, so text after them in the address does not
// matter.
bool isServerHost(const stSvSlot& s) {
    return beginsNoCase(s.address, "loopback") || beginsNoCase(s.address, "localhost") ||
           strncmp(s.address, "127.0.0.1", 9) == 0;
}

// Relies on the order of the state values: the states of a player in the game must stay between
// SLOT_INIT and SLOT_OK.
bool inGame(const stSvSlot& s) { return s.state >= SLOT_INIT && s.state <= SLOT_OK; }

// A record under a GUID that every player without one shares would keep out
// every other such newcomer. A GUID that an old client made up as "mask..."
// would read back as an address mask.
bool guidKnown(const stSvSlot& s) { return !guidIsShared(s.guid) && strncasecmp(s.guid, "MASK", 4) != 0; }

const char* plural(int n) { return n == 1 ? "" : "s"; }

// What players, the engine and the log see: the reason up to its first "|".
void publicReason(char* dst, int size, const char* reason) {
    const char* bar = strchr(reason, '|');
    int n = bar ? (int)(bar - reason) : (int)strlen(reason);
    trf(dst, size, "%.*s", n, reason);
}

void kickForm(stQvSv* game, int slot, int minutes, const char* reason, int adminDecision) {
    const stSvSlot& s = sv.slots[slot];
    // Before the ban-list entry: a spared host must not be refused when he
    // comes back.
    if (isServerHost(s)) {
        char notice[kRemovalText + 1];
        trf(notice, sizeof notice, "%cKicking Disabled for Server Host Players \"%s\" (%d minute%s)", 'A', s.name,
            minutes, plural(minutes));
        queueClientText(game, -1, notice);
        sv_print(game, 1, "Kick Command Ignored (Server Host) for %d %s", slot + 1, s.name);
        return;
    }
    // Zero minutes skips this whole test, so such a kick needs neither a player in the game nor a
    // record. With minutes above zero, a player whose GUID is not his own gets no record but is
    // still removed.
    if (minutes > 0 &&
        (!inGame(s) || (guidKnown(s) && addBanRecord(s.guid, s.name, s.address, reason, minutes) < 0))) {
        sv_print(game, 1, "Kick Failed for (slot #%d) %s", slot + 1, s.name);
        return;
    }
    // Leaves a bot in its slot without a message; removePlayer would refuse the address "bot" too,
    // but would print a line about it.
    if (beginsNoCase(s.address, "bot")) return;
    char text[kRemovalText];
    publicReason(text, sizeof text, reason);
    // Added after the private note is cut off, so it stays visible: "cheating|see demo" becomes
    // "cheating [Admin Decision]".
    if (adminDecision) traf(text, sizeof text, "%s", " [Admin Decision]");
    removePlayer(game, slot, minutes, text);
}

// The two calls mark a ban differently: the record is added with 0 minutes, while removePlayer
// needs a negative number to choose its permanent texts.
void banForm(stQvSv* game, int slot, const char* reason) {
    const stSvSlot& s = sv.slots[slot];
    if (isServerHost(s)) {
        char notice[kBanText + 1];
        trf(notice, sizeof notice, "%cBanning Disabled for Server Host Players \"%s\"", 'A', s.name);
        queueClientText(game, -1, notice);
        sv_print(game, 1, "Ban Command Ignored (Server Host) for %d %s", slot + 1, s.name);
        return;
    }
    if (!inGame(s) || (guidKnown(s) && addBanRecord(s.guid, s.name, s.address, reason, 0) < 0)) {
        sv_print(game, 1, "Ban Failed for (slot #%d) %s", slot + 1, s.name);
        return;
    }
    // The removal goes on without a record, and this line tells the console that the ban list will
    // not hold this player.
    if (!guidKnown(s)) sv_print(game, 0, "No Ban Record for (slot #%d) %s: no GUID of his own", slot + 1, s.name);
    char text[kBanText + 1];
    publicReason(text, sizeof text, reason);
    char notice[kBanText + 1];
    trf(notice, sizeof notice, "%cBanning \"%s\" %s", 'A', s.name, text);
    queueClientText(game, -1, notice);
    removePlayer(game, slot, -1, text);
}

}  // namespace

void kickPlayer(stQvSv* game, const char* target, int minutes, const char* reason, int adminDecision) {
    if (!game) return;
    int slot = findPlayer(game, target);
    if (slot < 0) return;
    if (!reason) reason = "";
    // Negative minutes are sorted out first, so the cap applies to kicks alone and cannot touch
    // the -1 of a ban.
    if (minutes < 0)
        banForm(game, slot, reason);
    else
        kickForm(game, slot, minutes > QV_KICK_MINUTES_MAX ? QV_KICK_MINUTES_MAX : minutes, reason, adminDecision);
}

void removePlayer(stQvSv* game, int slot, int minutes, const char* reason) {
    if (!game || slot < 0 || slot >= QV_SLOTS) return;
    if (!reason) reason = "";
    const stSvSlot& s = sv.slots[slot];
    // Only an address whose first character is 1 to 9 is dropped. The check is repeated here
    // because removePlayer can be called directly, without the host and bot tests of the two
    // forms.
    if (s.address[0] < '1' || s.address[0] > '9') {
        if (strcasecmp(s.address, "bot") == 0 || strcasecmp(s.address, "loopback") == 0 ||
            strcasecmp(s.address, "localhost") == 0)
            sv_print(game, 0, "Ignored Command to kick player in slot# %d (%s) ... (%s)", slot + 1, reason, s.address);
        else
            sv_print(game, 0, "Ignored Command to kick player in slot# %d (%s) ... Missing IP Address", slot + 1, reason);
        return;
    }
    // s refers to the live slot, so the copy keeps the name for the last message even if the
    // engine call changes the slot.
    char name[sizeof s.name];
    trf(name, sizeof name, "%s", s.name);
    char text[kRemovalText + 1];
    if (minutes >= 0)
        trf(text, sizeof text, "%cRemoving \"%s\" (%d minute%s) %s", 'A', name, minutes, plural(minutes), reason);
    else
        trf(text, sizeof text, "%cRemoving \"%s\" (%s)", 'A', name, reason);
    queueClientText(game, -1, text);
    trf(text, sizeof text, "%c%s", 'T', reason);
    queueClientText(game, slot, text);
    // The engine's text starts with the 0-based slot, while messages count from 1: slot 4 is
    // dropped with "4 You have been..." and reported as (5).
    if (minutes >= 0)
        trf(text, sizeof text, "%d You have been kicked via Quorvane (for %d minute%s) ... %s", slot, minutes,
            plural(minutes), reason);
    else
        trf(text, sizeof text, "%d You have been permanently banned from this Game Server via Quorvane ... %s", slot,
            reason);
    if (game->callEngine) game->callEngine("DropClient", text);
    sv_print(game, 1, "Kick%s Command Issued (%s) for (%d) %s", minutes < 0 ? "/Ban" : "", reason, slot + 1, name);
}

// Without a second argument the length is sv.qv_sv_KickLen. The reason is read from the third
// argument on, so it can only be given after a number of minutes.
void cmdKick(const stSvCmdArgs& args) {
    char target[256];
    tokenCopy(args.tokens, 1, target, sizeof target);
    int given = tokenLength(args.tokens, 2);
    int minutes =
        given > 0 ? digitsValueCapped(tokenAt(args.tokens, 2), given, QV_KICK_MINUTES_MAX) : sv.qv_sv_KickLen;
    kickPlayer(args.game, target, minutes, restOfLine(args, 3), 1);
}

// A ban takes no minutes, so its reason starts at the second argument.
void cmdBan(const stSvCmdArgs& args) {
    char target[256];
    tokenCopy(args.tokens, 1, target, sizeof target);
    kickPlayer(args.game, target, -1, restOfLine(args, 2), 0);
}
