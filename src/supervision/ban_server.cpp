#include "supervision/ban_server.h"

#include <string.h>

#include "base/clock.h"
#include "base/host_cache.h"
#include "base/outbound.h"
#include "base/service_hosts.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// An unregistered hello every minute; one that found no address is tried
// again 10 s later.
constexpr int32_t kHelloEveryMs = 60000;
constexpr uint32_t kUnusableRetryBackMs = 50000;
constexpr int32_t kKeepAliveMs = 3600000;
// The first passes belong to the start-up's own traffic.
constexpr int32_t kHelloFromPass = 200;
constexpr int kDatagramText = 1025;

bool registered() { return sv.banToken[0] != 0; }

// Resolved anew for each message; the host cache makes that cheap.
bool resolveBanServer() {
    const char* host = QV_BAN_HOST;
    if (!host[0]) return false;
    sv.banAddr[0] = 0;
    resolveHostCached(host, sv.banAddr);
    return sv.banAddr[0] && strcmp(sv.banAddr, "127.0.0.1") != 0;
}

void sendText(stQvSv* game, const char* text, int length) {
    queueOutboundPacket(game, sv.banAddr, QV_BAN_SERVER_PORT, text, length + 1);
}

void sendHello(stQvSv* game) {
    char text[kDatagramText];
    trf(text, sizeof text, "%c%lu %x %lu %c %d %d %d %d \"%s\" \"%s\"", registered() ? 'P' : 'G',
                (unsigned long)sv.sessionNumber, (unsigned)QV_MAGIC, (unsigned long)sv.banSeq++, 'l',
                (int)sv.ownVersion, (int)sv.clientVersion, (int)sv.agentVersion, (int)sv.playersConnected, "e", "h");
    sendText(game, text, (int)strlen(text));
    sv.banHelloSentMs = localClockMs();
}

// The ban server reads the name up to its closing quote; one inside it
// would shift every field after it.
const char* quotableName(const char* name, char (&out)[sizeof(stSvSlot::name)]) {
    size_t i = 0;
    for (; i + 1 < sizeof out && name[i]; ++i) out[i] = name[i] == '"' ? '\'' : name[i];
    out[i] = 0;
    return out;
}

bool guidKnown(const stSvSlot& s) { return s.guid[0] && s.guid[0] != '?'; }

// The kind stays plain; the terminator travels scrambled too. The slot's
// GUID is what the ban server may answer about.
void sendScrambled(stQvSv* game, int slot, char* text) {
    int n = (int)strlen(text);
    for (int p = 1; p <= n; ++p) text[p] = (char)(text[p] ^ sv.banKey[(p - 1) % 16]);
    sendText(game, text, n);
    stSvSlot& s = sv.slots[slot];
    trf(s.banAskedGuid, sizeof s.banAskedGuid, "%s", s.guid);
    s.banAskedMs = localClockMs();
}

}  // namespace

void banServerHello(stQvSv* game, int32_t now) {
    if (!registered()) {
        if (sv.housekeepingPasses <= kHelloFromPass || elapsedMs(now, sv.banHelloMs) <= kHelloEveryMs) return;
        if (!resolveBanServer()) {
            sv.banHelloMs = (int32_t)((uint32_t)now - kUnusableRetryBackMs);
            return;
        }
        sendHello(game);
        sv.banHelloMs = now;
        return;
    }
    if (elapsedMs(now, sv.banHelloSentMs) <= kKeepAliveMs || !resolveBanServer()) return;
    sendHello(game);
}

int banServerReport(stQvSv* game, int slot, int code) {
    if (slot < 0 || slot >= QV_SLOTS) return 0;
    const stSvSlot& s = sv.slots[slot];
    if (!registered() || !guidKnown(s) || !resolveBanServer()) return 0;
    char name[sizeof s.name];
    char text[kDatagramText];
    trf(text, sizeof text, "%cBanServ%x %lu %lu %s %s \"%s\"", 'V', (unsigned)QV_MAGIC, (unsigned long)sv.banSeq++,
        (unsigned long)(uint32_t)code, s.guid, s.address, quotableName(s.name, name));
    sendScrambled(game, slot, text);
    return 1;
}

void banServerQuery(stQvSv* game, int slot) {
    if (slot < 0 || slot >= QV_SLOTS || !resolveBanServer()) return;
    const stSvSlot& s = sv.slots[slot];
    char name[sizeof s.name];
    char text[kDatagramText];
    trf(text, sizeof text, "%cBanServ%lu %x %s %s \"%s\"", 'K', (unsigned long)sv.sessionNumber, (unsigned)QV_MAGIC,
        s.guid, s.address, quotableName(s.name, name));
    sendScrambled(game, slot, text);
}
