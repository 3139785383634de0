/*
 * Asks the engine about each slot in turn and compares the reported address with the one stored in
 * the slot record. No address means the player has left, a different one means a new connection
 * whose record is built afresh, and an equal one means the same player goes on. Name rules then
 * run on the reported name, and a slot that passes them is counted into a total rebuilt from zero
 * at each poll.
 */
#include "supervision/client_poll.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/power.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "supervision/ban_masks.h"
#include "supervision/name_rules.h"

namespace {

// The engine's client record, cut to what a slot record can hold.
struct ReportedClient {
    char name[33];
    char guid[33];
    char address[33];
};

// The record's fields are read within their room, terminated or not.
void copyField(char* dst, size_t size, const char* src, size_t room) {
    // Two limits apply: the read stops at the source field's width, the write one short of the
    // destination. A 40-character address ends up as 32 characters and the terminator.
    size_t n = strnlen(src, room);
    if (n > size - 1) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// Returning 0 without a query function also protects queryClient, which calls it unchecked. The
// cap at QV_SLOTS keeps the loop inside the slot arrays.
int clientSlotCount(stQvSv* game) {
    char buf[256] = "";
    if (!game->queryEngine) return 0;
    game->queryEngine(QV_Q_SLOTCOUNT, buf);
    buf[sizeof buf - 1] = 0;
    int n = digitsValue(buf);
    return n < QV_SLOTS ? n : QV_SLOTS;
}

// False when the slot is free: the query failed or gave no address.
bool queryClient(stQvSv* game, int slot, ReportedClient& c) {
    char rec[256];
    memset(rec, 0, sizeof rec);
    // Written by hand: this runs for every slot on every pass.
    if (slot >= 10) rec[0] = (char)('0' + slot / 10);
    // The buffer carries the question in and the record out. Slot 7 is asked as "7" and slot 12 as
    // "12", terminated by the zero fill; two digits suffice only below slot 100.
    rec[slot >= 10 ? 1 : 0] = (char)('0' + slot % 10);
    if (game->queryEngine(QV_Q_CLIENT, rec) != 0) return false;
    copyField(c.name, sizeof c.name, rec + QV_CLIENT_NAME, QV_CLIENT_GUID - QV_CLIENT_NAME);
    copyField(c.guid, sizeof c.guid, rec + QV_CLIENT_GUID, QV_CLIENT_ADDR - QV_CLIENT_GUID);
    // Cut as the slot stores it, so that a longer address compares equal
    // on the next poll instead of looking like a new connection each time.
    copyField(c.address, sizeof c.address, rec + QV_CLIENT_ADDR, sizeof rec - QV_CLIENT_ADDR);
    return c.address[0] != 0;
}

bool beginsNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

void slotDeparted(stQvSv* game, int slot) {
    // A slot already free is not reset and published again on each poll. The reset comes first
    // because setGuidCvars chooses its value by the state.
    if (sv.slots[slot].state > SLOT_PRE) {
        resetSlot(sv.slots[slot]);
        setGuidCvars(game, slot);
    }
    memset(sv.confirmedAddr[slot], 0, sizeof sv.confirmedAddr[slot]);
}

void markLanStatus(stSvSlot& s) {
    const char* mask = sv.qv_sv_lanmask;
    bool lan = (mask[0] && beginsNoCase(s.address, mask)) || strcasecmp(s.address, "loopback") == 0 ||
               strcasecmp(s.address, "localhost") == 0;
    if (lan) trf(s.guidStatus, sizeof s.guidStatus, "%s", "LAN");
}

int powerOf(const char* guid) {
    const stSvPowerEntry* e = findPowerEntry(guid);
    return e ? e->points : sv.qv_sv_PowerDef;
}

void setUpNewConnection(stQvSv* game, int slot, const ReportedClient& c, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    // Must precede all other writes to the record, which it would wipe out.
    resetSlot(s);
    s.patternMark = slot + 1;
    trf(s.address, sizeof s.address, "%s", c.address);
    if (md5ToolList.count > 0) s.md5CheckIndex = rand() % md5ToolList.count;
    markLanStatus(s);
    bool oldClient = sv.clientVersion < QV_GUID_FROM_SESSION_VERSION;
    if (oldClient) {
        trf(s.guid, sizeof s.guid, "%s", c.guid);
        for (char* p = s.guid; *p; ++p) *p = (char)tolower((unsigned char)*p);
        journalSafeKey(s.guid);
    }
    if (beginsNoCase(c.address, "bot") || beginsNoCase(c.address, "ai")) {
        s.state = SLOT_SBOT;
        s.guid[0] = 0;
        setGuidCvars(game, slot);
    } else {
        s.state = SLOT_INIT;
        if (oldClient) setGuidCvars(game, slot);
    }
    s.stateMs = now;
    s.sessionId = 0;
    s.authCount = 0;
    // Looked up by the engine's GUID, not the slot's, which a bot has just had emptied.
    s.power = powerOf(c.guid);
    if (s.state == SLOT_INIT) sv_print(game, 1, "New Connection (slot #%d) %s %s", slot + 1, s.address, c.name);
}

bool countsAsPresent(const stSvSlot& s) {
    return s.address[0] && strcasecmp(s.address, "bot") != 0 && s.state <= SLOT_OK;
}

void pollSlot(stQvSv* game, int slot, int32_t now) {
    ReportedClient c;
    if (!queryClient(game, slot, c)) {
        slotDeparted(game, slot);
        return;
    }
    nameChangePeriod(slot, now);
    stSvSlot& s = sv.slots[slot];
    bool isNew = strcmp(s.address, c.address) != 0;
    if (isNew) setUpNewConnection(game, slot, c, now);
    // The result is held back until the ban masks are tested, so a new connection meets them even
    // when the name rules ended its turn. Either outcome leaves the slot uncounted.
    bool ended = applyNameRules(game, slot, c.name, isNew, now);
    if (isNew && banMaskKick(game, slot, c.name)) return;
    if (ended) return;
    if (countsAsPresent(s)) ++sv.playersConnected;
}

}  // namespace

void setGuidCvars(stQvSv* game, int slot) {
    const stSvSlot& s = sv.slots[slot];
    const char* value = s.state > SLOT_PRE ? s.guid : "EmptySlot";
    char text[256];
    if (!game->callEngine) return;
    // The two families number differently: slot 0 is guid_qv_01 but guid_sv_00. A qv_sv_mod of 3
    // sets both.
    if (sv.qv_sv_mod & 1) {
        trf(text, sizeof text, "guid_qv_%02d %s", slot + 1, value);
        game->callEngine("Cvar_Set", text);
    }
    if (sv.qv_sv_mod & 2) {
        trf(text, sizeof text, "guid_sv_%02d %s", slot, value);
        game->callEngine("Cvar_Set", text);
    }
}

void sv_checkClientStatus(stQvSv* game, int32_t now) {
    int slots = clientSlotCount(game);
    sv.playersConnected = 0;
    for (int slot = 0; slot < slots; ++slot) pollSlot(game, slot, now);
    // Cleared after the last slot, so that a requested recheck holds for the whole poll.
    sv.nameRecheck = 0;
}
