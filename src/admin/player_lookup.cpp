/*
 * Turns an administrator's player argument into a slot index and prints the player listing.
 * findPlayer takes a leading digit as a slot number and other text as part of a name, which
 * findByNamePart must find in exactly one slot. qv_sv_Plist reads the clock once and hands that
 * time to listSlot, so the rates and screenshot counts of a listing refer to the same moment. The
 * slots are only read here, while stripColourCodes writes the shared strippedName buffer.
 */
#include "admin/player_lookup.h"

#include <ctype.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include "admin/command_processor.h"
#include "admin/command_table.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// An empty needle matches a haystack that has characters, since zero characters compare equal; an
// empty haystack matches nothing because the loop does not run.
bool containsNoCase(const char* haystack, const char* needle) {
    size_t n = strlen(needle);
    for (const char* p = haystack; *p; ++p)
        if (strncasecmp(p, needle, n) == 0) return true;
    return false;
}

// Every match is shown, so that an administrator sees why a part that
// names several players is refused.
int findByNamePart(stQvSv* game, const char* part) {
    int found = -1;
    int matches = 0;
    for (int i = 0; i < QV_SLOTS; ++i) {
        if (!sv.slots[i].name[0] || !containsNoCase(sv.slots[i].name, part)) continue;
        sv_print(game, QV_LISTING, "Matched: %s (slot #%d)", sv.slots[i].name, i + 1);
        found = i;
        ++matches;
    }
    // found holds the last match, so it means something only when there was just one.
    return matches == 1 ? found : -1;
}

void listSlot(stQvSv* game, int i, bool stat, int32_t now) {
    const stSvSlot& s = sv.slots[i];
    int64_t rate = authRateTenths(s, now);
    char os = s.osLetter ? (char)toupper((unsigned char)s.osLetter) : ' ';
    sv_print(game, QV_LISTING, "%-2d %-32s(%s) %s %-4s %d %ld.%ld %d (%c) %s", i + 1, s.guid, s.guidStatus, s.address,
             slotStateName(s.state), s.power, (long)(rate / 10), (long)(rate % 10), recentScreenshots(s, now), os,
             s.name);
    if (stat) sv_print(game, QV_LISTING, "   %s", s.scoreText);
    stSvRegisteredLines reg;
    registeredNameLines(i, &reg);
    for (int k = 0; k < reg.count; ++k) sv_print(game, QV_LISTING, "%s", reg.text[k]);
}

}  // namespace

int64_t authRateTenths(const stSvSlot& s, int32_t now) {
    // The unit is a tenth of a minute: 30 exchanges in 120000 ms give t = 20 and 30 * 100 / 20 =
    // 150, listed as 15.0. Under six seconds t is 0 and the rate is given as 0 instead of
    // dividing.
    int64_t t = elapsedMs(now, s.stateMs) / 6000;
    return t != 0 ? (int64_t)s.authCount * 100 / t : 0;
}

int recentScreenshots(const stSvSlot& s, int32_t now) {
    int n = 0;
    for (int32_t t : s.ssRequestMs)
        if (elapsedMs(now, t) <= 600000) ++n;
    return n;
}

int findPlayer(stQvSv* game, const char* text) {
    if (!text) text = "";
    int slot = -1;
    // A leading digit selects by number, so a name that begins with one has to be given by a later
    // part.
    if (text[0] >= '0' && text[0] <= '9')
        slot = digitsValue(text) - 1;
    else if (text[0])
        slot = findByNamePart(game, text);
    if (slot < 0 || slot >= QV_SLOTS) {
        sv_print(game, 1, "Invalid Player Specified: %s", text);
        return -1;
    }
    return slot;
}

const char* stripColourCodes(const char* name) {
    const int limit = 31;
    int n = 0;
    for (const char* p = name; *p && n < limit; ++p) {
        // A caret is dropped with the character after it, except before another caret or at the
        // end: "^1Bob" gives "Bob" and "^^1x" gives "^x". Keeping a last caret also stops p from
        // stepping over the terminator.
        if (*p != '^' || p[1] == '^' || p[1] == 0)
            strippedName[n++] = *p;
        else
            ++p;
    }
    strippedName[n] = 0;
    return strippedName;
}

const char* slotStateName(int state) {
    static const char* const names[] = {"PRE ", "INIT", "UPDT", "OK  ", "SPEC", "SBOT"};
    if (state < 0 || state >= (int)(sizeof names / sizeof names[0])) return "UNKN";
    return names[state];
}

void registeredNameLines(int slot, stSvRegisteredLines* out) {
    out->count = 0;
    for (const stSvNameReg& r : sv.slots[slot].nameReg) {
        if (!r.status[0]) continue;
        char number[16] = "";
        // Numbers up to 1 are left out together with their brackets; 7 shows as (7) after the
        // name.
        if (r.number > 1) trf(number, sizeof number, "%d", (int)r.number);
        trf(out->text[out->count++], sizeof out->text[0], "   ^7*REGISTERED \"%s^7\"%s%s%s %s", r.name,
            r.number > 1 ? "(" : "", number, r.number > 1 ? ")" : "", r.status);
    }
}

void qv_sv_Plist(stQvSv* game, const char* args) {
    bool stat = args && strcasecmp(args, "stat") == 0;
    int32_t now = localClockMs();
    sv_print(game, QV_LISTING,
             "Player List: [Slot #] [GUID] [Address] [Status] [Power] [Auth Rate] [Recent SS] [O/S] [Name]");
    int listed = 0;
    for (int i = 0; i < QV_SLOTS; ++i) {
        if (sv.slots[i].state <= SLOT_PRE) continue;
        listSlot(game, i, stat, now);
        ++listed;
    }
    sv_print(game, QV_LISTING, "End of Player List (%d Player%s)", listed, listed == 1 ? "" : "s");
}

void cmdPlist(const stSvCmdArgs& args) {
    qv_sv_Plist(args.game, args.tokens->count > 1 ? restOfLine(args, 1) : nullptr);
}
