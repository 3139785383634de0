// A player's claims to registered names and clan tags, checked against the
// name in play and sent on to the name-registration service to confirm.
#include <string.h>

#include "admin/player_lookup.h"
#include "base/host_cache.h"
#include "base/outbound.h"
#include "base/service_hosts.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/message_letters.h"

namespace {

const int kNameRegPort = 24360;

bool claimHolds(const char* claim, const char* flag, const char* stripped) {
    return flag[0] == '1' ? strcmp(claim, stripped) == 0 : strstr(stripped, claim) != nullptr;
}

stSvNameReg* freeRecord(stSvSlot& s) {
    for (stSvNameReg& r : s.nameReg)
        if (!r.status[0]) return &r;
    return nullptr;
}

void sendRequest(stQvSv* game, int slot, int index, const char* stripped) {
    const stSvNameReg& r = sv.slots[slot].nameReg[index];
    sv.nameRegAddr[0] = 0;
    resolveHostCached(QV_NAMEREG_HOST, sv.nameRegAddr);
    char text[256];
    int n = trf(text, sizeof text, "KRNR \"%d %d\" \"%s\" \"%s\" \"%s\"", slot, index, stripped, r.name, r.token);
    if (sv.nameRegAddr[0]) queueOutboundPacket(game, sv.nameRegAddr, kNameRegPort, text, n + 1);
}

}  // namespace

void clientMessageR(stQvSv* game, int slot, int, char* message) {
    stSvSlot& s = sv.slots[slot];
    stSvTokens t;
    tokenizeArgs(&t, message + 1, 1);
    memset(s.nameReg, 0, sizeof s.nameReg);
    for (int i = 0; i < t.count; i += 3) {
        const char* claim = tokenAt(&t, i);
        const char* token = i + 1 < t.count ? tokenAt(&t, i + 1) : "";
        const char* flag = i + 2 < t.count ? tokenAt(&t, i + 2) : "";
        if (!claim[0]) continue;
        char stripped[32];
        trf(stripped, sizeof stripped, "%s", stripColourCodes(s.name));
        if (!claimHolds(claim, flag, stripped)) continue;
        stSvNameReg* r = freeRecord(s);
        if (!r) continue;
        trf(r->name, sizeof r->name, "%s", claim);
        trf(r->token, sizeof r->token, "%s", token);
        // A '"' would end the request's quoted field early; the reply is
        // compared with the stored form, so it still matches.
        for (char* p = r->token; *p; ++p)
            if (*p == '"') *p = '\'';
        r->number = -1;
        trf(r->status, sizeof r->status, "Unconfirmed \"%s\"", claim);
        sendRequest(game, slot, (int)(r - s.nameReg), stripped);
    }
    restoreTokens(&t);
}
