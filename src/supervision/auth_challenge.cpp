/*
 * Sends a slot at most one message per QV_AUTH_STEP_MS: an integrity-chain request while its check
 * index lies within the chain, otherwise a challenge. Both kinds share the slot's one timer. The
 * challenge text is drawn while the try counter is 0 and repeated unchanged as the counter grows.
 */
#include "supervision/auth_challenge.h"

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/random.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "supervision/integrity_chain.h"
#include "supervision/violations.h"

namespace {

constexpr int kFailureCode = 101;
constexpr int kTriesAllowed = 6;
constexpr int32_t kQuietAfterRotationMs = 120000;
constexpr int32_t kFirstChallengeSeq = 10000;

void challenge(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    // From the system's random source: a number the client could predict
    // would give away the key built from it.
    if (s.authTries == 0) trf(s.authChallenge, sizeof s.authChallenge, "%c%u", s.osLetter, secureRandomWord());
    ++s.authTries;
    // Six tries pass unreported; the seventh and each later one report until authTries is reset.
    // Soon after newLogMs, tries still count but report nothing.
    if (s.authTries > kTriesAllowed && elapsedMs(now, sv.newLogMs) >= kQuietAfterRotationMs) {
        sv_handleViolation(game, slot, kFailureCode, "%s",
                           "General QV Client Authentication Failure - Reinstall QV if problem persists");
        ++s.authSeq;
    }
    // Follows the increment, so the number sent is never below 10000.
    if (s.authSeq < kFirstChallengeSeq) s.authSeq = kFirstChallengeSeq;
    char text[256];
    trf(text, sizeof text, "N%lu %s", (unsigned long)(uint32_t)s.authSeq, s.authChallenge);
    queueClientText(game, slot, text);
}

}  // namespace

void authChallengeStep(stQvSv* game, int slot, int32_t now) {
    if (sv.agentVersion <= QV_AGENT_CHALLENGE_MIN) return;
    stSvSlot& s = sv.slots[slot];
    if (elapsedMs(now, s.authMs) < QV_AUTH_STEP_MS) return;
    s.authMs = now;
    int n = integrityList.count;
    // With n = 5, positions 1 to 7 request a check; 8 goes back to 0 and is challenged.
    if (s.checkIndex >= 1 && s.checkIndex <= n + 2) {
        char text[256];
        chainRequest(game, slot, text, sizeof text);
        queueClientText(game, slot, text);
        return;
    }
    if (s.checkIndex > n + 2) s.checkIndex = 0;
    challenge(game, slot, now);
}
