/*
 * Joins the names of the rules now in force into one warning line and queues it to the player. The
 * list is gathered before the slot is marked, because an empty list must leave the mark clear.
 */
#include "supervision/restriction_notice.h"

#include "admin/client_text.h"
#include "admin/name_locks.h"
#include "base/state.h"
#include "base/text.h"

namespace {

constexpr int kItemsSize = 513;
// Larger than the item list, so a full list of 512 characters still fits together with the fixed
// words around it.
constexpr int kNoticeSize = 2049;

// The list must be a terminated string before the first call. The joiner goes in front of every
// item but the first, as in "Name Stealing and Locked Names".
void addItem(char* items, const char* text) {
    if (items[0]) traf(items, kItemsSize, " and ");
    traf(items, kItemsSize, "%s", text);
}

void restrictionsInForce(char* items) {
    items[0] = 0;
    if (sv.qv_sv_changePeriod < 999) addItem(items, "Name Spamming");
    if (sv.qv_sv_dupNameGrace != 0) addItem(items, "Name Stealing");
    if (sv.qv_sv_extChar < 1) addItem(items, "Non-standard Characters");
    if (nameLockCount() > 0) addItem(items, "Locked Names");
    if (sv.qv_sv_aliasmaxenforce != 0 && sv.qv_sv_aliasmax != 0) {
        char alias[48];
        trf(alias, sizeof alias, "More than %d Alias%s", (int)sv.qv_sv_aliasmax, sv.qv_sv_aliasmax == 1 ? "" : "es");
        addItem(items, alias);
    }
    if (sv.qv_sv_restrictions != 0) addItem(items, "All QV Restrictions");
}

}  // namespace

void restrictionNotice(stQvSv* game, int slot) {
    if (slot < 0 || slot >= QV_SLOTS) return;
    stSvSlot& s = sv.slots[slot];
    if (s.noticeSent) return;
    char items[kItemsSize];
    restrictionsInForce(items);
    if (!items[0]) return;
    // Counted as sent even when the text cannot go out.
    s.noticeSent = 1;
    char notice[kNoticeSize];
    trf(notice, sizeof notice, "%c%s%s%s", 'A', "WARNING: ^7QV Kicks for ", items, " on this Server");
    queueClientText(game, slot, notice);
}
