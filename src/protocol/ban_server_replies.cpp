#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "admin/kick.h"
#include "base/clock.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/echoed_fields.h"
#include "protocol/message_letters.h"
#include "protocol/packet_kinds.h"
#include "supervision/ban_server.h"

namespace {

constexpr int kLetterAt = 4;
constexpr int kNumberAt = 5;
constexpr int kTokenChars = 32;
constexpr size_t kFullTailFrom = 24;

bool registered() { return sv.banToken[0] != 0; }

bool echoesSession(const char* pkt) { return echoesSessionNumber(pkt + kNumberAt, &sv.banWrongEchoes); }

// The only GUID texts the module asks the ban server about; anything else
// (a "?" of players still connecting, a cut text) would match the wrong slots.
bool askedAboutGuid(const char* guid) {
    if (strcasecmp(guid, "NO_GUID") == 0) return true;
    int n = 0;
    for (; guid[n]; ++n)
        if (!isxdigit((unsigned char)guid[n])) return false;
    return n == kTokenChars;
}

// The real ban server answers what the module sent it: a GUID sent for the
// slot within the hour. A reply for any other is a guess.
constexpr int32_t kAnswerWithinMs = 3600000;

bool bannedSlot(const stSvSlot& s, const char* guid) {
    return s.state >= SLOT_INIT && strcasecmp(s.guid, guid) == 0 && strcasecmp(s.banAskedGuid, guid) == 0 &&
           elapsedMs(localClockMs(), s.banAskedMs) <= kAnswerWithinMs;
}

void banServerConfig(stQvSv* game, const char* pkt) {
    if (!echoesSession(pkt)) return;
    const char* token = afterFirstBlank(pkt + kLetterAt);
    if (!token) return;
    if (strnlen(token, kTokenChars) < (size_t)kTokenChars) return;
    trf(sv.banToken, sizeof sv.banToken, "%.32s", token);
    for (int k = 0; k < 16; ++k) sv.banKey[k] = keyByte(sv.banToken + 2 * k);
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        const stSvSlot& s = sv.slots[slot];
        if (s.state > SLOT_PRE && strnlen(s.guid, sizeof s.guid) == (size_t)kTokenChars) banServerQuery(game, slot);
    }
}

void banServerBanned(stQvSv* game, const char* pkt) {
    if (!registered() || !echoesSession(pkt)) return;
    const char* key = strstr(pkt + kNumberAt, "BANNED ");
    if (!key) return;
    const char* guid = key + 7;
    if (!askedAboutGuid(guid)) return;
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        const stSvSlot& s = sv.slots[slot];
        if (!bannedSlot(s, guid)) continue;
        char reason[1000];
        if (strnlen(s.guid, sizeof s.guid) > kFullTailFrom)
            trf(reason, sizeof reason, "GLOBAL Quorvane GUID BAN %s", s.guid + kFullTailFrom);
        else
            trf(reason, sizeof reason, "GLOBAL Quorvane GUID BAN =%s", s.guid);
        removePlayer(game, slot, -1, reason);
    }
}

void banServerKickBanned(const char* pkt) {
    if (!registered() || !echoesSession(pkt)) return;
    const char* key = strstr(pkt + kNumberAt, "KBANNED ");
    if (!key) return;
    const char* codeAt = key + 8;
    int32_t code = (int32_t)echoedNumber(codeAt, nullptr);
    const char* guid = afterFirstBlank(codeAt);
    if (!guid) return;
    if (!askedAboutGuid(guid)) return;
    for (int slot = 0; slot < QV_SLOTS; ++slot)
        if (bannedSlot(sv.slots[slot], guid)) parkViolation(slot, code);
}

}  // namespace

// Told by what it echoes, not by its sender; the dispatcher has already
// refused it from a player's slot.
int banServerReply(stQvSv* game, int, int len, char* pkt) {
    if (!pkt || len <= kLetterAt) return 1;
    switch (pkt[kLetterAt]) {
    case 'C': banServerConfig(game, pkt); break;
    case 'B': banServerBanned(game, pkt); break;
    case 'K': banServerKickBanned(pkt); break;
    default: break;
    }
    return 1;
}
