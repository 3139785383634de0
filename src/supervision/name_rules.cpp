#include "supervision/name_rules.h"

#include <ctype.h>
#include <string.h>

#include "admin/bad_names.h"
#include "admin/kick.h"
#include "admin/name_locks.h"
#include "admin/player_lookup.h"
#include "base/clock.h"
#include "base/keyed_table.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// A change opens the name checks for the 30 s that follow it: the timer
// starts 45 s back and the checks run while less than 75 s have passed.
constexpr int32_t kChangeBackdateMs = 45000;
constexpr int32_t kCheckWindowMs = 75000;

}  // namespace

void nameChangePeriod(int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (s.namePeriodMs == 0 || elapsedMs(now, s.namePeriodMs) > sv.qv_sv_changePeriod * 1000) {
        s.namePeriodMs = now;
        s.nameChanges = 0;
    }
}

void nameLockCheck(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    unsigned char key[QV_KEY_LEN];
    multiIndexKey(stripColourCodes(s.name), key);
    bool locked = false;
    for (int n = 0;; ++n) {
        const auto* lock = static_cast<const stSvNameLock*>(multiIndexFind(sv.ktNameLocks, key, n));
        if (!lock) break;
        // A lock may name only a part of a GUID, or none of it.
        if (strcasestr(s.guid, lock->guid)) return;
        locked = true;
    }
    if (!locked) return;
    sv_print(game, 0, "Locked Player Name Detected with Non-Matching GUID (slot# %d) %s %s", slot + 1, s.guid, s.name);
    char reason[96];
    trf(reason, sizeof reason, "'%s' locked by QV Admin on this Server", stripColourCodes(s.name));
    removePlayer(game, slot, 0, reason);
}

void badNameCheck(int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    char upper[33];
    trf(upper, sizeof upper, "%.32s", stripColourCodes(s.name));
    for (char* p = upper; *p; ++p) *p = (char)toupper((unsigned char)*p);
    int hit = findBadName(upper);
    if (hit < 0) {
        s.badNameIndex = -1;
        return;
    }
    // The first hit holds until a check finds the name clean again.
    if (s.badNameIndex >= 0) return;
    ++s.badNameWarnings;
    s.badNameIndex = hit;
    s.nameEventMs = now;
}

// The rules that need no violation: the change test, the name lock and the
// bad names. The empty, "ALL", length, duplicate, extended-character and
// protected-name rules raise violations and come with them.
bool applyNameRules(stQvSv* game, int slot, const char* reportedName, bool, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    bool changed = !reportedName[0] || strcmp(reportedName, s.name) != 0;
    bool due = sv.nameRecheck != 0;
    if (changed) {
        s.dupName = 0;
        trf(s.name, sizeof s.name, "%s", reportedName);
        // A connecting player's GUID is not known yet; his session start tests him.
        if (s.state >= SLOT_UPDT) nameLockCheck(game, slot);
        s.protNameMs = (int32_t)((uint32_t)now - (uint32_t)kChangeBackdateMs);
        due = true;
    }
    if (s.protNameMs != 0 && elapsedMs(now, s.protNameMs) < kCheckWindowMs) due = true;
    if (due) badNameCheck(slot, now);
    if (s.state == SLOT_PRE) {
        s.state = SLOT_INIT;
        s.stateMs = now;
        s.sessionId = 0;
        s.authCount = 0;
    }
    // Names are quoted in messages and in ban records.
    for (char* p = s.name; *p; ++p)
        if (*p == '"') *p = '_';
    return false;
}
