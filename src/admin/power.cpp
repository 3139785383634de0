/*
 * Ties power points to player GUIDs through the shared powerList and keeps the points held in the
 * slots in step with it. cmdPower starts from a slot and adds or updates its list entry;
 * cmdPowerPoints starts from a list row and carries the new points to the slots with that GUID.
 * Both change the list before they write to the journal. Shared GUIDs are refused for new entries
 * and passed over in lookups, because they do not identify one player.
 */
#include "admin/power.h"

#include <string.h>
#include <strings.h>

#include "admin/command_processor.h"
#include "admin/journal_field.h"
#include "base/print.h"
#include "base/state.h"
#include "base/table_index.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

constexpr int kMaxPoints = 100;

int numberArg(const stSvCmdArgs& args, int i) { return digitsValue(tokenAt(args.tokens, i)); }

// A number too long for 32 bits reads as negative; it is as invalid as 101.
bool pointsInvalid(stQvSv* game, int points) {
    if (points >= 0 && points <= kMaxPoints) return false;
    sv_print(game, QV_LISTING, "Invalid Power Points Specified: %d", points);
    return true;
}

// An empty filter lets every entry through; otherwise a part of the GUID or of the name is enough,
// compared without case.
bool filterMatches(const stSvPowerEntry& e, const char* filter) {
    return !filter[0] || strcasestr(e.guid, filter) || strcasestr(e.name, filter);
}

}  // namespace

// An entry under a shared GUID text would hand its points to every player
// without a GUID.
stSvPowerEntry* findPowerEntry(const char* guid) {
    if (guidIsShared(guid)) return nullptr;
    return tableGet<stSvPowerEntry>(powerList, powerListFind(guid));
}

void appendPowerJournal(int points, const char* guid, const char* name) {
    char guidField[40], nameField[80];
    journalField(guid, guidField, sizeof guidField);
    journalField(name, nameField, sizeof nameField);
    appendJournal(JOURNAL_POWER, homeFilePath("qvpower.dat"), "%d %s %s", points, guidField, nameField);
}

void cmdPower(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    int n = numberArg(args, 1);
    int points = numberArg(args, 2);
    // Checked before the slot is read, since n - 1 becomes the index.
    if (n < 1 || n > QV_SLOTS) {
        sv_print(game, QV_LISTING, "Invalid Slot #%d Specified", n);
        return;
    }
    if (pointsInvalid(game, points)) return;
    stSvSlot& s = sv.slots[n - 1];
    if (s.state != SLOT_OK) {
        sv_print(game, QV_LISTING, "Only players with status of OK can be added to the Power List");
        return;
    }
    if (guidIsShared(s.guid)) {
        sv_print(game, QV_LISTING, "Players without a GUID of their own cannot be added to the Power List");
        return;
    }
    stSvPowerEntry e;
    memset(&e, 0, sizeof e);
    e.points = points;
    trf(e.guid, sizeof e.guid, "%s", s.guid);
    trf(e.name, sizeof e.name, "%.32s", s.name);
    int outcome = tableAddOrUpdate(powerList, &e);
    // A failed addition leaves here, before the slot's power and the journal are touched, so
    // neither gets points that the list lacks.
    if (outcome == TABLE_GROW_FAILED) {
        sv_print(game, QV_LISTING, "Power Record NOT Added successfully");
        return;
    }
    sv_print(game, QV_LISTING, outcome == TABLE_APPENDED ? "Power Record Added for %s" : "Power Record Updated for %s",
             s.name);
    s.power = points;
    appendPowerJournal(points, s.guid, s.name);
}

void cmdPowerList(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    const char* filter = restOfLine(args, 1);
    sv_print(game, QV_LISTING, "Player Power List: [Slot #] [GUID] [Points] [Name]");
    int shown = 0;
    for (int i = 0; i < powerList.count; ++i) {
        const stSvPowerEntry* e = tableGet<stSvPowerEntry>(powerList, i);
        if (!filterMatches(*e, filter)) continue;
        // The number is the entry's place in the whole list, not among the rows shown, so it can
        // be given to cmdPowerPoints even from a filtered listing.
        sv_print(game, QV_LISTING, "%-2d %-32s %ld %s", i + 1, e->guid, (long)e->points, e->name);
        ++shown;
    }
    sv_print(game, QV_LISTING, "End of Player Power List (%d Player%s Displayed)", shown, shown == 1 ? "" : "s");
}

void cmdPowerPoints(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    int n = numberArg(args, 1);
    int points = numberArg(args, 2);
    stSvPowerEntry* e = tableGet<stSvPowerEntry>(powerList, n - 1);
    if (n < 1 || !e) {
        sv_print(game, QV_LISTING, "Invalid Player Power Slot #: %d", n);
        return;
    }
    if (pointsInvalid(game, points)) return;
    // Equal points end here, which keeps lines that change nothing out of the journal.
    if (e->points == points) {
        sv_print(game, QV_LISTING, "Player already has %d Power Points", points);
        return;
    }
    e->points = points;
    appendPowerJournal(points, e->guid, e->name);
    size_t len = strlen(e->guid);
    // Shows the last four characters of the GUID: a length of 32 starts at 28, and one of four or
    // fewer is shown whole.
    sv_print(game, QV_LISTING, "Player %s updated to %d Power Points", e->guid + (len > 4 ? len - 4 : 0), points);
    // More than one slot may hold the GUID, so the loop does not stop at the first.
    for (stSvSlot& s : sv.slots)
        if (!guidIsShared(s.guid) && strcasecmp(s.guid, e->guid) == 0) s.power = points;
}
