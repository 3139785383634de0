#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "admin/kick.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/message_letters.h"
#include "protocol/packet_kinds.h"
#include "supervision/ban_server.h"

namespace {

constexpr int kLetterAt = 4;
constexpr int kNumberAt = 5;
constexpr int kTokenChars = 32;
constexpr size_t kFullTailFrom = 24;

bool registered() { return sv.banToken[0] != 0; }

// Digit by digit, '-' skipped, wrapping as a 32-bit number does; *end is
// left at the first other character.
uint32_t echoedNumber(const char* text, const char** end) {
    uint32_t v = 0;
    const char* p = text;
    for (; *p == '-' || (*p >= '0' && *p <= '9'); ++p)
        if (*p != '-') v = v * 10u + (uint32_t)(*p - '0');
    if (end) *end = p;
    return v;
}

bool echoesSession(const char* pkt) { return echoedNumber(pkt + kNumberAt, nullptr) == sv.sessionNumber; }

const char* afterBlanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// The only GUID texts the module asks the ban server about; anything else
// (a "?" of players still connecting, a cut text) would match the wrong slots.
bool askedAboutGuid(const char* guid) {
    if (strcasecmp(guid, "NO_GUID") == 0) return true;
    int n = 0;
    for (; guid[n]; ++n)
        if (!isxdigit((unsigned char)guid[n])) return false;
    return n == kTokenChars;
}

bool bannedSlot(const stSvSlot& s, const char* guid) { return s.state >= SLOT_INIT && strcasecmp(s.guid, guid) == 0; }

// A pair stops at its first non-hex character; the digits before it count.
unsigned char keyByte(const char* pair) {
    unsigned v = 0;
    for (int i = 0; i < 2; ++i) {
        char c = pair[i];
        if (!isxdigit((unsigned char)c)) break;
        v = v * 16u + (unsigned)(isdigit((unsigned char)c) ? c - '0' : (tolower((unsigned char)c) - 'a' + 10));
    }
    return (unsigned char)v;
}

void banServerConfig(stQvSv* game, const char* pkt) {
    if (!echoesSession(pkt)) return;
    const char* blank = strchr(pkt + kLetterAt, ' ');
    if (!blank) return;
    const char* token = afterBlanks(blank);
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
    const char* blank = strchr(codeAt, ' ');
    if (!blank) return;
    const char* guid = afterBlanks(blank);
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
