#include "protocol/session_start.h"

#include <string.h>
#include <strings.h>

#include "admin/player_lookup.h"
#include "admin/power.h"
#include "base/digest.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/message_letters.h"
#include "supervision/ban_server.h"
#include "supervision/client_poll.h"
#include "supervision/name_rules.h"
#include "supervision/restriction_notice.h"
#include "supervision/violation_codes.h"
#include "supervision/violations.h"

namespace {

// Fixed for the life of every installation: GUIDs in the data files depend on them.
constexpr uint32_t kGuidStart[4] = {0x71c94e2bu, 0x0d8f36a5u, 0xb4e2197cu, 0x5a6b03f9u};
constexpr int kSessionHeader = 5;  // the letter and the four id bytes
constexpr int kGuidChars = 32;
constexpr int32_t kRestartsAllowed = 3;

void noteSessionId(stQvSv* game, int slot, const char* id) {
    stSvSlot& s = sv.slots[slot];
    if (memcmp(&s.sessionId, id, 4) == 0) return;
    if (s.sessionId != 0 && ++s.sessionRestarts > kRestartsAllowed) {
        sv_handleViolation(game, slot, VIOL_SESSION_RESTARTS, QV_VT_SESSION_RESTARTS, (int)s.sessionRestarts);
        s.sessionRestarts = 0;
    }
    memcpy(&s.sessionId, id, 4);
}

// A LAN player keeps the GUID computed first for the whole connection.
bool keepsLanGuid(const stSvSlot& s) {
    return s.guid[0] != '?' && strcasecmp(s.guidStatus, "LAN") == 0 && strnlen(s.guid, sizeof s.guid) == 32;
}

void lowerAscii(char* p) {
    for (; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
}

void tokenGuid(const char* token, char* guid) {
    char lowered[kGuidChars + 1];
    trf(lowered, sizeof lowered, "%.32s", token);
    lowerAscii(lowered);
    unsigned char d[16];
    guidDigest(lowered, strlen(lowered), d);
    digestText(d, guid);
    lowerAscii(guid);
}

void setPowerFromList(stSvSlot& s) {
    s.power = sv.qv_sv_PowerDef;
    const stSvPowerEntry* e = findPowerEntry(s.guid);
    if (e) s.power = e->points;
}

}  // namespace

void guidDigest(const void* data, size_t length, unsigned char digest[16]) {
    md5Digest(kGuidStart, data, length, digest);
}

void computeGuid(stQvSv* game, int slot, char* text) {
    stSvSlot& s = sv.slots[slot];
    char before[sizeof s.guid];
    memcpy(before, s.guid, sizeof before);
    // Read before the split: the test is on the text, not on its first token.
    bool none = strncasecmp(text, "none", 4) == 0;
    stSvTokens t;
    tokenizeArgs(&t, text, 1);
    char digits[33];
    tokenGuid(tokenAt(&t, 0), digits);
    restoreTokens(&t);
    // Power is earned only with a computed GUID: the GUID a player reports to
    // the game may be anyone's, so declaring none keeps none of its power.
    if (none) {
        trf(s.guid, sizeof s.guid, "%s", "NO_GUID");
        s.power = sv.qv_sv_PowerDef;
    } else {
        trf(s.guid, sizeof s.guid, "%s", digits);
        setPowerFromList(s);
    }
    setGuidCvars(game, slot);
    if (strcmp(before, s.guid) != 0)
        sv_print(game, 1, "Player GUID Computed %s(%s) (slot #%d) %s %s", s.guid, s.guidStatus, slot + 1, s.address,
                 s.name);
}

bool guidStepsRun(stQvSv* game, int slot, const char* text) {
    const stSvSlot& s = sv.slots[slot];
    if (sv.clientVersion < QV_GUID_FROM_SESSION_VERSION || keepsLanGuid(s)) return false;
    if (!text[0]) {
        sv_print(game, 1, "Empty GUID (slot #%d) %s %s %s", slot + 1, slotStateName(s.state), s.address, s.name);
        return false;
    }
    return s.state >= SLOT_INIT && s.state != SLOT_SBOT;
}

void runGuidSteps(stQvSv* game, int slot, char* text) {
    computeGuid(game, slot, text);
    nameLockCheck(game, slot);
    if (sv.banToken[0]) banServerQuery(game, slot);
}

// A message too short to hold a whole identifier is dropped unread.
void clientMessageJ(stQvSv* game, int slot, int length, char* message) {
    if (length < kSessionHeader) return;
    noteSessionId(game, slot, message + 1);
    char* text = message + kSessionHeader;
    if (guidStepsRun(game, slot, text)) runGuidSteps(game, slot, text);
    restrictionNotice(game, slot);
}
