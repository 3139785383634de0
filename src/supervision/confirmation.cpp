/*
 * Applies the standing and score rules during a player's pulse turn. A player on a slot's
 * confirmed host is confirmed at once; one who has a score or deaths while unconfirmed is first
 * forced to spectator and later reported for a failed init. The spectator-prefix and low-score
 * rules work independently of confirmation.
 */
#include "supervision/confirmation.h"

#include <string.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "supervision/name_rules.h"
#include "supervision/violation_codes.h"
#include "supervision/violations.h"

namespace {

constexpr int32_t kForceAfterConnectMs = 15000;
constexpr int32_t kInitFailureMs = 35000;

// Forced again only when the game shows a new score text, so a player who
// stands still is not sent the notice on every turn.
void forceToSpectator(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    trf(s.prevScoreText, sizeof s.prevScoreText, "%s", s.scoreText);
    sv_print(game, 0, "Forcing Player to Spec Mode (slot# %d) %s %s", slot + 1, s.address, s.name);
    char text[256];
    trf(text, sizeof text, "%c%s", 'A', "Spectator mode forced until your QV Version updates");
    queueClientText(game, slot, text);
    trf(text, sizeof text, "forceteam %d spectator", slot);
    if (game->callEngine) game->callEngine("Cmd_Exec", text);
}

bool twinScoreText(int slot) {
    const char* text = sv.slots[slot].scoreText;
    for (int i = 0; i < QV_SLOTS; ++i)
        if (i != slot && sv.slots[i].state > SLOT_PRE && strcmp(sv.slots[i].scoreText, text) == 0) return true;
    return false;
}

}  // namespace

bool confirmedAddressMatches(const char* stored, const char* address) {
    size_t n = strlen(stored);
    return n > 0 && strncmp(address, stored, n) == 0 && (address[n] == 0 || address[n] == ':');
}

void confirmationStep(stQvSv* game, int slot, int32_t now, int32_t score, int32_t deaths) {
    stSvSlot& s = sv.slots[slot];
    if (confirmedAddressMatches(sv.confirmedAddr[slot], s.address)) s.confirmed = 1;
    // Zero score with zero deaths is taken as not playing yet; 0 with 3 deaths goes on.
    if ((score == 0 && deaths == 0) || s.confirmed > 0) return;
    if (elapsedMs(now, s.connectMs) > kForceAfterConnectMs && strcmp(s.scoreText, s.prevScoreText) != 0)
        forceToSpectator(game, slot);
    // Counted from the last state change, not from the connect, and suspended while the client
    // downloads. Both this and the forcing above can happen in one turn.
    if (s.state != SLOT_UPDT && elapsedMs(now, s.stateMs) > kInitFailureMs)
        sv_handleViolation(game, slot, VIOL_INIT_FAILURE, "QV INIT FAILURE");
}

void spectatorNameStep(stQvSv* game, int slot) {
    if (hasSpectatorPrefix(sv.slots[slot].name)) makeSpectator(game, slot);
}

void lowScoreStep(stQvSv* game, int slot, int32_t score) {
    const stSvSlot& s = sv.slots[slot];
    // Only a negative limit turns the rule on. With -20, a score of -20 stays and -21 is a
    // violation.
    if (sv.qv_sv_scoreKick >= 0 || s.state <= SLOT_PRE || score >= sv.qv_sv_scoreKick) return;
    // A text that another slot shows too is no score of this player's own.
    if (twinScoreText(slot)) return;
    sv_handleViolation(game, slot, VIOL_LOWSCORE, "Low Negative Score");
}
