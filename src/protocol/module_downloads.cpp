// Module download requests ('E' agent, 'F' client module) and their
// restarts ('O'): the update file is loaded from htm/ and announced; the
// chores send its blocks.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "admin/client_text.h"
#include "admin/kick.h"
#include "admin/other_commands.h"
#include "base/clock.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/print.h"
#include "base/service_hosts.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/message_letters.h"

namespace {

constexpr int32_t kRerequestMs = 3000;
constexpr int32_t kFirstBlockAtOnceMs = 60000;
constexpr long kMaxFileBytes = 1000000;
constexpr int32_t kGuardAfterRequests = 7;
constexpr int32_t kMaxRestarts = 19;
constexpr int32_t kRestartPauseMs = 2000;

// Digits with '-' skipped, up to the first other character, wrapping as an
// unsigned 32-bit number.
uint32_t versionDigits(const char* p) {
    uint32_t v = 0;
    for (; *p; ++p) {
        if (*p == '-') continue;
        if (*p < '0' || *p > '9') break;
        v = v * 10u + (uint32_t)(*p - '0');
    }
    return v;
}

// An entry ending in a digit names a whole host: 10.0.0.1 must not catch
// 10.0.0.12. One ending in '.' stays a prefix of a network.
bool guardMatches(const char* entry, const char* address) {
    if (entry[0] < '0' || entry[0] > '9') return false;
    size_t n = strnlen(entry, sizeof(stSvIpGuard::prefix));
    if (strncmp(address, entry, n) != 0) return false;
    if (entry[n - 1] == '.') return true;
    return address[n] == 0 || address[n] == ':';
}

bool guarded(const char* address) {
    for (int i = 0; i < ipGuardList.count; ++i)
        if (guardMatches(tableGet<stSvIpGuard>(ipGuardList, i)->prefix, address)) return true;
    return false;
}

int otherDownloads(int slot) {
    int n = 0;
    for (int i = 0; i < QV_SLOTS; ++i) n += i != slot && sv.slots[i].dlFile[0];
    return n;
}

const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void announce(stQvSv* game, int slot) {
    stSvSlot& s = sv.slots[slot];
    char digest[33];
    md5Hex(s.dlBuffer, (size_t)s.dlSize, digest);
    s.packetKey[0] = 0;
    char text[256];
    trf(text, sizeof text, "%c%u %s %s", 'G', (unsigned)s.dlSize, digest, baseName(s.dlFile));
    queueClientText(game, slot, text);
}

// Platforms the update manager fetches files for; any other byte would
// name no file (a NUL opened the htm/ folder itself).
bool knownPlatform(char p) { return p == 'w' || p == 'l' || p == 'm'; }

// False with the record cleared when the file cannot be served.
bool loadUpdateFile(stQvSv* game, stSvSlot& s) {
    const char* path = homeFilePath(s.dlFile);
    FILE* f = path[0] ? openRegularFile(path, "rb") : nullptr;
    if (!f) {
        sv_print(game, 0, "Critical Error - Local File %s Not Found", path);
        releaseDownload(s);
        return false;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    bool ok = size >= 1 && size <= kMaxFileBytes && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        s.dlSize = (int32_t)size;
        s.dlBuffer = static_cast<unsigned char*>(malloc((size_t)size));
        ok = s.dlBuffer && fread(s.dlBuffer, 1, (size_t)size, f) == (size_t)size;
    }
    fclose(f);
    if (!ok) releaseDownload(s);
    return ok;
}

void downloadRequest(stQvSv* game, int slot, char* message, char kind) {
    stSvSlot& s = sv.slots[slot];
    const int32_t now = localClockMs();
    if (s.dlFile[0] || s.dlBuffer) return;
    if (s.dlSize != 0 && elapsedMs(now, s.dlRequestMs) < kRerequestMs) return;
    if (otherDownloads(slot) >= sv.qv_sv_maxConUpdates) return;
    if (s.confirmed <= 0 && ++s.dlRequests > kGuardAfterRequests) addIpGuard(game, s.address);
    if (guarded(s.address)) {
        removePlayer(game, slot, 0, "Visit " QV_SERVICE_DOMAIN " to manually update your QV Files");
        return;
    }
    if (s.dlSize != 0) releaseDownload(s);
    if (s.dlRequestMs == 0) s.dlRequestMs = now;

    stSvTokens t;
    tokenizeArgs(&t, message + 1, 1);
    const char platform = (char)tolower((unsigned char)tokenAt(&t, 0)[0]);
    const uint32_t wanted = versionDigits(tokenAt(&t, 1));
    const uint32_t installed = versionDigits(tokenAt(&t, 2));
    restoreTokens(&t);

    sv_print(game, 0, "Download request for %s (%c %lu -> %lu) from (slot# %d [%d,%lu]) %s %s",
             kind == 'a' ? "qvag" : "qvcl", platform, (unsigned long)installed, (unsigned long)wanted, slot + 1,
             s.confirmed, (unsigned long)(uint32_t)s.dlRequests, s.address, s.name);
    if (!knownPlatform(platform)) {
        releaseDownload(s);
        return;
    }
    trf(s.dlFile, sizeof s.dlFile, "%s%s%c%c%06u.htm", "htm", "/", platform, kind, (unsigned)wanted);
    if (!loadUpdateFile(game, s)) return;
    s.dlOffset = 0;
    s.state = SLOT_UPDT;
    s.dlBlockMs = (int32_t)((uint32_t)now - (uint32_t)kFirstBlockAtOnceMs);
    s.stateMs = now;
    s.authCount = 0;
    announce(game, slot);
}

}  // namespace

void clientMessageE(stQvSv* game, int slot, int, char* message) { downloadRequest(game, slot, message, 'a'); }

void clientMessageF(stQvSv* game, int slot, int, char* message) { downloadRequest(game, slot, message, 'c'); }

void clientMessageO(stQvSv* game, int slot, int, char* message) {
    stSvSlot& s = sv.slots[slot];
    if (strncmp(message + 1, "UPD", 3) != 0) {
        char text[1200];
        sv_print(game, 1, "Invalid Restart Packet: %s", printableClientText(text, sizeof text, message + 1));
        return;
    }
    if (s.dlRestarts <= kMaxRestarts) ++s.dlRestarts;
    if (s.dlRestarts > kMaxRestarts) return;
    const char* from = message[4] ? message + 5 : message + 4;
    if (*from == '-') {
        if (!s.dlBuffer) return;
        announce(game, slot);
        s.dlOffset = 0;
        return;
    }
    // Held at the largest block number, past the end of any file: a wrapped
    // number would land on a block near the start.
    s.dlOffset = digitsValue(from);
    s.dlBlockMs = (int32_t)((uint32_t)s.dlBlockMs + (uint32_t)kRestartPauseMs);
}
