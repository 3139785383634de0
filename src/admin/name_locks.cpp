/*
 * Stores, lists and clears name locks in the keyed table whose index is sv.ktNameLocks. Adding a
 * lock builds a zero-filled record under the colour-stripped name. Listing and emptying walk the
 * table place by place, skip vacant places, and stop when multiIndexAt returns null.
 */
#include "admin/name_locks.h"

#include <string.h>
#include <strings.h>

#include "admin/command_processor.h"
#include "admin/player_lookup.h"
#include "base/keyed_table.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// A place whose key is all zero bytes counts as vacant.
bool isLive(const stSvNameLock& r) {
    static const char zero[QV_KEY_LEN] = {0};
    return memcmp(r.name, zero, QV_KEY_LEN) != 0;
}

// An empty filter matches every record; otherwise it may occur anywhere in the GUID or the name,
// in any case.
bool lockMatches(const stSvNameLock& r, const char* filter) {
    return !filter[0] || strcasestr(r.guid, filter) || strcasestr(r.name, filter);
}

}  // namespace

int nameLockCount() {
    if (sv.ktNameLocks < 0 || sv.ktNameLocks >= sv.ktCount) return 0;
    return sv.ktDesc[sv.ktNameLocks].live;
}

void cmdNameLock(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    char guid[2048], name[2048];
    tokenCopy(args.tokens, 1, guid, sizeof guid);
    tokenCopy(args.tokens, 2, name, sizeof name);
    if (!guid[0] || !name[0]) {
        sv_print(game, 0, "NameLock ignored ... invalid parameter(s) specified (%s/%s)", guid, name);
        return;
    }
    stSvNameLock r;
    // The key is compared over its full length, so stray bytes after the name's end would make
    // equal names differ.
    memset(&r, 0, sizeof r);
    trf(r.name, sizeof r.name, "%s", stripColourCodes(name));
    memcpy(r.guid, guid, strnlen(guid, QV_KEY_LEN));
    if (multiIndexInsert(sv.ktNameLocks, &r) < 0) {
        sv_print(game, 0, "ERROR adding Name to hash table (%s)", name);
        return;
    }
    // The configuration files of the start-up would otherwise fill the
    // console with one line per lock.
    if (!sv.configLoading) sv_print(game, 0, "NameLock Guid %s for \"%s\"", r.guid, r.name);
}

void cmdNameLockList(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    const char* filter = restOfLine(args, 1);
    sv_print(game, QV_LISTING, "Slot: GUID Name");
    int listed = 0;
    int live = nameLockCount();
    // Vacant places advance place but not seen. With live records at places 0 and 3, the lines are
    // numbered 1 and 4 and the loop ends after the second. Records the filter rejects still count
    // as seen, or the end would be missed.
    for (int place = 0, seen = 0; seen < live; ++place) {
        const stSvNameLock* r = static_cast<const stSvNameLock*>(multiIndexAt(sv.ktNameLocks, place));
        if (!r) break;
        if (!isLive(*r)) continue;
        ++seen;
        if (!lockMatches(*r, filter)) continue;
        sv_print(game, QV_LISTING, "%d: %-32s %s", place + 1, r->guid, r->name);
        ++listed;
    }
    sv_print(game, QV_LISTING, "End of NameLock List (%d NameLock%s)", listed, listed == 1 ? "" : "s");
}

void cmdNameLockEmpty(const stSvCmdArgs& args) {
    // Runs to the table's end instead of counting live records, whose number falls with each
    // deletion. It relies on a deletion not moving a later record into a place already passed.
    for (int place = 0;; ++place) {
        const stSvNameLock* r = static_cast<const stSvNameLock*>(multiIndexAt(sv.ktNameLocks, place));
        if (!r) break;
        if (isLive(*r)) multiIndexDelete(sv.ktNameLocks, place);
    }
    sv_print(args.game, QV_LISTING, "NameLock list (in Memory) has been Emptied");
}
