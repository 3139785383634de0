#include "supervision/name_rules.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "admin/bad_names.h"
#include "admin/client_text.h"
#include "admin/kick.h"
#include "admin/name_locks.h"
#include "admin/player_lookup.h"
#include "admin/protected_names.h"
#include "base/clock.h"
#include "base/keyed_table.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "supervision/client_poll.h"
#include "supervision/violation_codes.h"
#include "supervision/violations.h"

namespace {

// A change opens the name checks for the 30 s that follow it: the timer
// starts 45 s back and the checks run while less than 75 s have passed.
constexpr int32_t kChangeBackdateMs = 45000;
constexpr int32_t kCheckWindowMs = 75000;
// A protected name or tag is raised once its registration is this late.
constexpr int32_t kProtectedGraceMs = 60000;
// A duplicate's first warning is due 10 s after the mark (warnings are
// 30 s apart).
constexpr int32_t kDupWarnBackdateMs = 20000;

int32_t before(int32_t now, int32_t ms) { return (int32_t)((uint32_t)now - (uint32_t)ms); }

// The name as it will be stored: names are quoted in messages and in ban
// records. Compared in this form, a '"' is no change on every pass. Copied
// by hand: it runs for every player on every pass, where the formatter
// cost a fifth of the pass.
void storedForm(const char* reported, char* out, size_t size) {
    if (!reported) reported = "";
    size_t n = 0;
    for (; reported[n] && n + 1 < size; ++n) out[n] = reported[n] == '"' ? '_' : reported[n];
    out[n] = 0;
}

bool nameChanged(const stSvSlot& s, const char* name, bool newConnection) {
    if (newConnection || strcmp(name, s.name) != 0) return true;
    // An allowed empty name that stays empty is no rename.
    return !name[0] && sv.qv_sv_emptyname == 0;
}

// Empty, "ALL" and the length limits; true when one raised its violation.
bool immediateRule(stQvSv* game, int slot) {
    const char* name = sv.slots[slot].name;
    if (!name[0] && sv.qv_sv_emptyname == 0) {
        sv_handleViolation(game, slot, VIOL_BADNAME, QV_VT_EMPTY_NAME);
        return true;
    }
    // Compared as reported: a colour code in front spares the name.
    if (strcasecmp(name, "all") == 0) {
        sv_handleViolation(game, slot, VIOL_BADNAME, QV_VT_NAME_ALL);
        return true;
    }
    const int minimum = sv.qv_sv_minname, maximum = sv.qv_sv_maxname;
    if (minimum <= 0 && maximum <= 0) return false;
    const int length = (int)strlen(stripColourCodes(name));
    char text[100];
    if (minimum > 0 && length < minimum)
        trf(text, sizeof text, QV_VT_NAME_SHORT, minimum);
    else if (maximum > 0 && maximum >= minimum && length > maximum)
        trf(text, sizeof text, QV_VT_NAME_LONG, maximum);
    else
        return false;
    sv_handleViolation(game, slot, VIOL_BADNAME, "%s", text);
    return true;
}

enum LockVerdict { NAME_NOT_LOCKED, NAME_LOCK_ALLOWS, NAME_LOCK_REFUSES };

// A lock names the whole GUID or its last digits, in any case; a text found
// elsewhere in a GUID is no match, or a token could be searched for whose
// GUID merely contains the owner's digits. A GUID not yet computed, or one
// every player without a GUID shares, is no one's and holds no locked name.
bool lockAllows(const char* lockGuid, const char* guid) {
    if (guidIsShared(guid)) return false;
    size_t g = strlen(guid), l = strlen(lockGuid);
    return l <= g && strcasecmp(guid + (g - l), lockGuid) == 0;
}

LockVerdict nameLockVerdict(const stSvSlot& s) {
    unsigned char key[QV_KEY_LEN];
    multiIndexKey(stripColourCodes(s.name), key);
    LockVerdict verdict = NAME_NOT_LOCKED;
    stSvKeyRun run(sv.ktNameLocks, key);
    while (const auto* lock = static_cast<const stSvNameLock*>(run.next())) {
        if (lockAllows(lock->guid, s.guid)) return NAME_LOCK_ALLOWS;
        verdict = NAME_LOCK_REFUSES;
    }
    return verdict;
}

// The name is the player's own: locked to his GUID, or confirmed to him by
// the name-registration service.
bool ownsName(const stSvSlot& s) {
    if (nameLockVerdict(s) == NAME_LOCK_ALLOWS) return true;
    const char* stripped = stripColourCodes(s.name);
    for (const stSvNameReg& r : s.nameReg)
        if (r.status[0] && r.number >= 0 && strcasecmp(r.name, stripped) == 0) return true;
    return false;
}

bool sameName(const char* own, int other) {
    return sv.slots[other].state > SLOT_PRE && strcasecmp(own, stripColourCodes(sv.slots[other].name)) == 0;
}

// Marks the name as a duplicate of each other player's; true when a rename
// to a name its holder owns raised its violation. The name's owner is never
// the duplicate: the one who took it first may be the squatter. A rename to
// a name nobody owns waits out the grace, since the renamer's claim to it
// is asked for only now.
bool duplicateRule(stQvSv* game, int slot, bool rename, int32_t now) {
    if (sv.qv_sv_dupNameGrace <= 0) return false;
    stSvSlot& s = sv.slots[slot];
    if (ownsName(s)) return false;
    char own[sizeof strippedName];
    trf(own, sizeof own, "%s", stripColourCodes(s.name));
    for (int other = 0; other < QV_SLOTS; ++other) {
        if (other == slot || !sameName(own, other)) continue;
        s.dupName = 1;
        s.nameWarnMs = before(now, kDupWarnBackdateMs);
        s.nameEventMs = now;
        if (rename && ownsName(sv.slots[other])) {
            sv_handleViolation(game, slot, VIOL_DUPNAME, QV_VT_DUPNAME);
            return true;
        }
    }
    return false;
}

void spectatorPrefix(stQvSv* game, int slot) {
    if (hasSpectatorPrefix(sv.slots[slot].name)) makeSpectator(game, slot);
}

void extendedCharacters(stQvSv* game, int slot) {
    const stSvSlot& s = sv.slots[slot];
    if (badNameEntry(s) || s.state <= SLOT_PRE || sv.qv_sv_extChar != 0) return;
    // Once per character: the violation routine keeps to one a slot in 30 s.
    for (const char* p = s.name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c < 32 || c > 126) sv_handleViolation(game, slot, VIOL_BADNAME, QV_VT_NAME_EXTENDED);
    }
}

void protectedNames(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    for (int i = 0; i < protNameList.count; ++i) {
        const stSvProtName* e = tableGet<stSvProtName>(protNameList, i);
        if (!protectedNameMatches(*e, stripColourCodes(s.name))) continue;
        if (holdsProtectedName(s, *e)) {
            s.protNameMs = 0;
            continue;
        }
        if (s.protNameMs == 0) s.protNameMs = now;
        if (elapsedMs(now, s.protNameMs) > kProtectedGraceMs)
            sv_handleViolation(game, slot, VIOL_PROTECTED_NAME, QV_VT_PROTECTED_NAME, e->match);
    }
}

void nameChecks(stQvSv* game, int slot, int32_t now) {
    badNameCheck(slot, now);
    extendedCharacters(game, slot);
    protectedNames(game, slot, now);
}

}  // namespace

void makeSpectator(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    s.state = SLOT_SPEC;
    s.confirmed = 1;
    s.guid[0] = 0;
    setGuidCvars(game, slot);
}

bool hasSpectatorPrefix(const char* name) {
    const char* prefix = sv.qv_sv_specname;
    return prefix[0] && strncasecmp(stripColourCodes(name), prefix, strlen(prefix)) == 0;
}

const stSvBadName* badNameEntry(const stSvSlot& s) {
    if (s.badNameIndex < 0 || s.badNameIndex >= badNameList.count) return nullptr;
    return tableGet<stSvBadName>(badNameList, s.badNameIndex);
}

void nameChangePeriod(int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (s.namePeriodMs == 0 || elapsedMs(now, s.namePeriodMs) > sv.qv_sv_changePeriod * 1000) {
        s.namePeriodMs = now;
        s.nameChanges = 0;
    }
}

bool duplicateStands(int slot) {
    const stSvSlot& s = sv.slots[slot];
    if (ownsName(s)) return false;
    char own[sizeof strippedName];
    trf(own, sizeof own, "%s", stripColourCodes(s.name));
    for (int other = 0; other < QV_SLOTS; ++other)
        if (other != slot && sameName(own, other)) return true;
    return false;
}

bool nameLockCheck(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    if (nameLockVerdict(s) != NAME_LOCK_REFUSES) return false;
    sv_print(game, 0, "Locked Player Name Detected with Non-Matching GUID (slot# %d) %s %s", slot + 1, s.guid, s.name);
    char reason[96];
    trf(reason, sizeof reason, "'%s' locked by QV Admin on this Server", stripColourCodes(s.name));
    removePlayer(game, slot, 0, reason);
    return true;
}

void badNameCheck(int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    // Copied by hand: with a player connecting this runs for every player
    // on every pass.
    char upper[33];
    const char* stripped = stripColourCodes(s.name);
    size_t n = 0;
    for (; stripped[n] && n + 1 < sizeof upper; ++n) upper[n] = (char)toupper((unsigned char)stripped[n]);
    upper[n] = 0;
    int hit = findBadName(upper);
    if (hit < 0) {
        s.badNameIndex = -1;
        return;
    }
    // The first hit holds until a check finds the name clean again; one the
    // list has lost since is no hit.
    if (badNameEntry(s)) return;
    ++s.badNameWarnings;
    s.badNameIndex = hit;
    s.nameEventMs = now;
}

bool applyNameRules(stQvSv* game, int slot, const char* reportedName, bool newConnection, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    char name[sizeof s.name];
    storedForm(reportedName, name, sizeof name);
    bool due = sv.nameRecheck != 0;
    if (nameChanged(s, name, newConnection)) {
        s.dupName = 0;
        trf(s.name, sizeof s.name, "%s", name);
        if (immediateRule(game, slot)) return true;
        // A connecting player's GUID is not known yet; his session start tests him.
        if (s.state >= SLOT_UPDT) nameLockCheck(game, slot);
        if (!newConnection) {
            // Asks the client for its name registrations again.
            queueClientText(game, slot, "BI");
            ++s.nameChanges;
        }
        if (duplicateRule(game, slot, !newConnection, now)) return true;
        s.protNameMs = before(now, kChangeBackdateMs);
        due = true;
    }
    if (newConnection) spectatorPrefix(game, slot);
    if (s.protNameMs != 0 && elapsedMs(now, s.protNameMs) < kCheckWindowMs) due = true;
    if (due) nameChecks(game, slot, now);
    if (s.state == SLOT_PRE) {
        s.state = SLOT_INIT;
        s.stateMs = now;
        s.sessionId = 0;
        s.authCount = 0;
    }
    return false;
}
