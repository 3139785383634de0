/*
 * Applies three rules to one slot in turn: the rename count, the bad-name grace and the duplicate
 * grace. The last two work from marks already in the slot and share two times, nameEventMs for the
 * start of the grace and nameWarnMs for the last warning. A bad-name warning therefore also puts
 * off the duplicate rule, which waits 30 s from that time.
 */
#include "supervision/name_warnings.h"

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/text.h"
#include "supervision/name_rules.h"
#include "supervision/violation_codes.h"
#include "supervision/violations.h"

namespace {

// A change period this long switches the rename limit off.
constexpr int32_t kChangePeriodOff = 999;
constexpr int32_t kBadNameHitsMax = 3;
constexpr int32_t kBadNameWarnEveryMs = 10000;
constexpr int32_t kDupNameWarnEveryMs = 29999;

// The format must take a char and then an int, because 'A' fills its leading %c.
void warn(stQvSv* game, int slot, const char* format, int secondsLeft, int32_t now) {
    sv.slots[slot].nameWarnMs = now;
    char text[256];
    trf(text, sizeof text, format, 'A', secondsLeft);
    queueClientText(game, slot, text);
}

void renameLimit(stQvSv* game, int slot) {
    // The maximum itself is still allowed: with qv_sv_changeMax at 5, the sixth change counted
    // raises the violation.
    if (sv.qv_sv_changePeriod < kChangePeriodOff && sv.slots[slot].nameChanges > sv.qv_sv_changeMax)
        sv_handleViolation(game, slot, VIOL_NAME_SPAM, QV_VT_NAME_SPAM);
}

void badNameGrace(stQvSv* game, int slot, int32_t now) {
    const stSvSlot& s = sv.slots[slot];
    const stSvBadName* entry = badNameEntry(s);
    if (!entry) return;
    if (s.badNameWarnings > kBadNameHitsMax) {
        sv_handleViolation(game, slot, VIOL_BADNAMES, QV_VT_BAD_NAMES);
        return;
    }
    const int32_t e = elapsedMs(now, s.nameEventMs);
    // Multiplied in 64 bits so that a very long grace cannot overflow.
    if ((int64_t)e >= (int64_t)entry->grace * 1000) {
        sv_handleViolation(game, slot, VIOL_BADNAME, QV_VT_BAD_NAME);
        return;
    }
    // A time of 0 means no warning yet, so one goes out at once. Part seconds are dropped: with a
    // grace of 30, 12500 ms gives 18 seconds left and 29999 ms still gives 1.
    if (s.nameWarnMs == 0 || elapsedMs(now, s.nameWarnMs) > kBadNameWarnEveryMs)
        warn(game, slot,
             "%cThis server is disallowing all or part of your NAME. \r\n"
             "You are required to change your NAME within %d seconds.",
             entry->grace - e / 1000, now);
}

void duplicateGrace(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (!s.dupName || elapsedMs(now, s.nameWarnMs) <= kDupNameWarnEveryMs) return;
    // The other holder may have left, or the GUID computed since may show
    // the name to be this player's own.
    if (!duplicateStands(slot)) {
        s.dupName = 0;
        return;
    }
    const int32_t e = elapsedMs(now, s.nameEventMs);
    // Tested only when a warning is due: a grace of 60 warned about at 10 and 40 s after the mark
    // runs out at the 70 s step.
    if (e >= sv.qv_sv_dupNameGrace * 1000) {
        sv_handleViolation(game, slot, VIOL_DUPNAME, QV_VT_DUPNAME);
        return;
    }
    warn(game, slot,
         "%cThis server disallows duplicate player names. \r\n"
         "You are required to change your NAME within %d seconds.",
         sv.qv_sv_dupNameGrace - e / 1000, now);
}

}  // namespace

void nameWarnings(stQvSv* game, int slot, int32_t now) {
    renameLimit(game, slot);
    badNameGrace(game, slot, now);
    duplicateGrace(game, slot, now);
}
