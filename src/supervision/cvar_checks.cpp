#include "supervision/cvar_checks.h"

#include <stdlib.h>
#include <string.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "admin/cvar_ranges.h"

namespace {

constexpr int32_t kWalkStartMs = 60000;
constexpr int32_t kResendMs = 10000;
constexpr int kMaxSendings = 4;
constexpr int kPulseOff = 99;
constexpr int32_t kPulseLeadMs = 10000;
constexpr int32_t kPulseSpreadMs = 20000;

void sendRangeQuery(stQvSv* game, int slot, int32_t now, const char* name) {
    stSvSlot& s = sv.slots[slot];
    s.cvarQueryMs = now;
    ++s.cvarUnanswered;
    char text[256];
    trf(text, sizeof text, "%c%c%s", 'B', 'B', name);
    queueClientText(game, slot, text);
}

uint32_t randomWord() { return ((uint32_t)rand() << 16) | (uint32_t)rand(); }

// Drops one name (or one bracketed group) from the head of the list; true
// when a query went out.
bool walkOneName(stQvSv* game, int slot) {
    char* list = sv.slots[slot].cvarNameList;
    stSvTokens t;
    tokenizeArgs(&t, list, 0);
    if (t.count < 1) {
        list[0] = 0;
        return false;
    }
    char first[48];
    tokenCopy(&t, 0, first, sizeof first);
    if (first[0] == '[') {
        const char* close = strchr(t.token[0], ']');
        if (!close) list[0] = 0;
        else memmove(list, close + 1, strlen(close + 1) + 1);
        return false;
    }
    char text[50];
    trf(text, sizeof text, "%c%c%s", 'B', 'A', first);
    queueClientText(game, slot, text);
    if (t.count < 2) {
        list[0] = 0;
        return true;
    }
    // A quoted second token keeps its opening quote.
    char* next = t.token[1];
    if (next > list && next[-1] == '"') --next;
    memmove(list, next, strlen(next) + 1);
    return true;
}

// Only ready players count: a list left behind by a player who became a
// spectator would otherwise hold back everyone's pulses for good.
bool anyNameListPending() {
    for (const auto& s : sv.slots)
        if (s.state == SLOT_OK && s.cvarNameList[0]) return true;
    return false;
}

bool pulseDue(int period, int32_t due, int32_t e) { return period < kPulseOff && due < e; }

// True when a pulse text went out.
bool pulse(stQvSv* game, int slot, int period, int32_t& due, int32_t e, char letter) {
    if (!pulseDue(period, due, e)) return false;
    if (due == 0) {
        due = e + kPulseLeadMs + (int32_t)(randomWord() % (uint32_t)(period * 60000));
        return false;
    }
    due += period * 60000;
    char text[50];
    trf(text, sizeof text, "%c%c", 'B', letter);
    queueClientText(game, slot, text);
    return true;
}

// Pulses of players that would fall within 10 s of each other are pushed apart.
void spreadPulses(int32_t now) {
    for (auto& s : sv.slots) {
        const int32_t ahead = elapsedMs(now, s.stateMs) + kPulseLeadMs;
        if (s.cvarUserDue && ahead > s.cvarUserDue) s.cvarUserDue += kPulseSpreadMs;
        if (s.cvarChangedDue && ahead > s.cvarChangedDue) s.cvarChangedDue += kPulseSpreadMs;
    }
}

}  // namespace

void cvarRangeWalk(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    const int count = cvarRangeList.count;
    if (count < 1 || s.state != SLOT_OK || elapsedMs(now, s.stateMs) < kWalkStartMs) return;
    if (s.cvarIndex < 0 || s.cvarIndex >= count) {
        s.cvarIndex = 0;
        return;
    }
    const stSvCvarRange* entry = tableGet<stSvCvarRange>(cvarRangeList, s.cvarIndex);
    if (entry->type == CVAR_DELETED) {
        s.cvarIndex = s.cvarIndex + 1 >= count ? 0 : s.cvarIndex + 1;
        return;
    }
    const int32_t e = elapsedMs(now, s.cvarQueryMs);
    if (s.cvarUnanswered > 0) {
        if (e <= kResendMs) return;
        if (s.cvarUnanswered < kMaxSendings) {
            sendRangeQuery(game, slot, now, entry->name);
            return;
        }
        sv_print(game, 1, "Malfunctioning QV Client (slot %d) - Ignoring Cvar Queries", slot + 1);
        ++s.cvarIndex;
        s.cvarUnanswered = 0;
        return;
    }
    if (e > 60 / sv.qv_sv_CvarFreq * 1000) {
        s.cvarUnanswered = 0;
        sendRangeQuery(game, slot, now, entry->name);
    }
}

void reportedNameWalk(stQvSv* game, int slot) {
    if (sv.qv_sv_CvarWalk <= 0 || sv.nameWalkSentThisPass) return;
    for (int n = 0; n < sv.qv_sv_CvarWalk && sv.slots[slot].cvarNameList[0]; ++n)
        if (walkOneName(game, slot)) sv.nameWalkSentThisPass = 1;
}

void cvarPulses(stQvSv* game, int slot, int32_t now) {
    if (sv.qv_sv_CvarUserPulse >= kPulseOff && sv.qv_sv_CvarChangedPulse >= kPulseOff) return;
    stSvSlot& s = sv.slots[slot];
    const int32_t e = elapsedMs(now, s.stateMs);
    // With nothing due the gate could change nothing: the walk over every
    // slot is left for the passes that may send.
    if (!pulseDue(sv.qv_sv_CvarUserPulse, s.cvarUserDue, e) && !pulseDue(sv.qv_sv_CvarChangedPulse, s.cvarChangedDue, e))
        return;
    if (anyNameListPending()) return;
    bool sent = pulse(game, slot, sv.qv_sv_CvarUserPulse, s.cvarUserDue, e, 'G');
    if (!sent) sent = pulse(game, slot, sv.qv_sv_CvarChangedPulse, s.cvarChangedDue, e, 'H');
    if (sent) spreadPulses(now);
}
