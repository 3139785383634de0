// Kick votes: players with power points vote against another player; once
// the standing votes against him reach qv_sv_PowerMin he is kicked.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/client_text.h"
#include "admin/kick.h"
#include "base/clock.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/message_letters.h"

namespace {

constexpr int32_t kVoteGapMs = 60000;
// Power players: while one is present, only such players vote, and no
// vote is taken against one.
constexpr int32_t kPowerPlayer = 100;

bool present(const stSvSlot& s) { return s.state >= SLOT_INIT && s.state <= SLOT_OK; }

bool powerPlayerPresent() {
    for (const stSvSlot& s : sv.slots)
        if (present(s) && s.power >= kPowerPlayer) return true;
    return false;
}

// The rules of a vote by `voter` against number n (the target's slot plus
// one), in the order the checks are made; a refused vote changes nothing.
bool voteAllowed(int voter, long n, int32_t now) {
    const stSvSlot& v = sv.slots[voter];
    if (v.voteMs != 0 && elapsedMs(now, v.voteMs) < kVoteGapMs) return false;
    if (n < 1 || n > QV_SLOTS || n - 1 == voter) return false;
    if (v.power < kPowerPlayer && powerPlayerPresent()) return false;
    if (sv.slots[n - 1].power >= kPowerPlayer) return false;
    if (sv.qv_sv_PowerKickLen < 1) return false;
    return v.power >= 1;
}

void announce(stQvSv* game, const stSvSlot& voter, long n) {
    char text[1025];
    trf(text, sizeof text, "%cKick Vote (%d point%s) against slot #%ld (%s) from %s", 'A', (int)voter.power,
        voter.power == 1 ? "" : "s", n, sv.slots[n - 1].name, voter.name);
    queueClientText(game, -1, text);
}

// What a vote is bound to: the target's GUID, or, for a player without one
// of his own, his connection, so that the votes never pass to the next
// player in the slot who has no GUID either. The connection's random words
// are drawn anew at every connection; no hex GUID begins with '#'.
void voteKey(const stSvSlot& target, char* key, int size) {
    if (guidIsShared(target.guid))
        trf(key, size, "#%08lx%08lx", (unsigned long)target.initWords[0], (unsigned long)target.initWords[1]);
    else
        trf(key, size, "%s", target.guid);
}

// A vote counts while its voter is present and the target's slot still
// holds the player voted against; one whose target slot changed hands is
// dropped. Absent voters keep their votes for a later recount.
void recountVotes() {
    for (stSvSlot& s : sv.slots) s.votePoints = 0;
    for (stSvSlot& s : sv.slots) {
        if (!present(s) || s.voteTarget < 0 || s.voteTarget >= QV_SLOTS) continue;
        stSvSlot& target = sv.slots[s.voteTarget];
        char key[sizeof target.guid];
        voteKey(target, key, sizeof key);
        if (strcasecmp(s.voteGuid, key) == 0) {
            target.votePoints += s.power;
        } else {
            s.voteTarget = -1;
            s.voteGuid[0] = 0;
        }
    }
}

}  // namespace

void clientMessageU(stQvSv* game, int slot, int, char* message) {
    long n = strtol(message + 1, nullptr, 10);
    int32_t now = localClockMs();
    if (!voteAllowed(slot, n, now)) return;
    stSvSlot& voter = sv.slots[slot];
    const stSvSlot& target = sv.slots[n - 1];
    voter.voteTarget = (int32_t)(n - 1);
    voter.voteMs = now;
    voteKey(target, voter.voteGuid, sizeof voter.voteGuid);
    announce(game, voter, n);
    recountVotes();
    if (target.votePoints < sv.qv_sv_PowerMin) return;
    char number[8];
    trf(number, sizeof number, "%ld", n);
    kickPlayer(game, number, sv.qv_sv_PowerKickLen, "Player Vote", 1);
    // Whatever the kick did, nobody waits to vote again.
    for (stSvSlot& s : sv.slots) s.voteMs = 0;
}
