#include "supervision/chores.h"

#include <stdlib.h>
#include <string.h>

#include "base/clock.h"
#include "base/state.h"
#include "supervision/auto_screenshots.h"
#include "supervision/client_init.h"
#include "supervision/confirmation.h"
#include "supervision/confirmed_client.h"
#include "supervision/deferred_violations.h"
#include "supervision/name_rules.h"
#include "supervision/name_warnings.h"
#include "supervision/pulse_checks.h"

namespace {

// No confirmation rule in the module's first minute: returning players
// have not been seen ready yet.
constexpr int32_t kConfirmAfterStartMs = 60000;

bool visited(const stSvSlot& s) { return s.state >= SLOT_INIT && s.state <= SLOT_OK; }

// The heavier checks, in their order; true when one ended the slot's turn.
// The score is the one fetched at the slot's previous pulse turn.
bool pulseTurn(stQvSv* game, int slot, int32_t now) {
    const stSvSlot& s = sv.slots[slot];
    const int32_t score = scoreTextValue(s.scoreText, "score=");
    const int32_t deaths = scoreTextValue(s.scoreText, "deaths=");
    if (md5ToolStep(game, slot, now)) return true;
    scoreTextRefresh(game, slot);
    if (elapsedMs(now, sv.startMs) > kConfirmAfterStartMs) confirmationStep(game, slot, now, score, deaths);
    if (deferredViolationStep(game, slot, now)) return true;
    spectatorNameStep(game, slot);
    if (enforcePriorKick(game, slot)) return true;
    // A client that reports ready and never starts a session has no GUID
    // for the poll's name-lock test to pass or fail.
    if (s.state == SLOT_OK && nameLockCheck(game, slot)) return true;
    if (patternSteps(game, slot, now)) return true;
    lowScoreStep(game, slot, score);
    return false;
}

void stateStep(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    switch (s.state) {
    case SLOT_INIT: initStep(game, slot, now); break;
    case SLOT_UPDT: updateStep(game, slot, now); break;
    case SLOT_OK: confirmedClientStep(game, slot, now); break;
    default:
        // Made a spectator on this pulse turn.
        if (s.state > SLOT_PRE) s.confirmed = 1;
        break;
    }
}

}  // namespace

int32_t scoreTextValue(const char* text, const char* key) {
    const char* at = strcasestr(text, key);
    if (!at) return 0;
    return (int32_t)strtol(at + strlen(key), nullptr, 10);
}

void sv_doClientRelatedChores(stQvSv* game, int32_t now) {
    sv.nameWalkSentThisPass = 0;
    if (++sv.pulseSlot > QV_SLOTS - 1) sv.pulseSlot = 0;
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        if (!visited(sv.slots[slot])) continue;
        if (slot == sv.pulseSlot && pulseTurn(game, slot, now)) continue;
        stateStep(game, slot, now);
        nameWarnings(game, slot, now);
        autoScreenshots(game, slot, now);
    }
}
