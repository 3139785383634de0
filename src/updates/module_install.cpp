#include "updates/module_install.h"

#include <ctype.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "base/clock.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/system_calls.h"
#include "base/text.h"
#include "updates/local_versions.h"
#include "updates/module_allow_list.h"
#include "updates/security_info.h"
#include "updates/update_files.h"
#include "updates/update_requests.h"

namespace {

const char kPlatforms[3] = {'w', 'l', 'm'};
constexpr int kPlaceholderBelow = 100;
const char kPlaceholder[] = "Not Yet Supported";
constexpr int kPlaceholderLength = sizeof kPlaceholder - 1;

struct Kind {
    char letter;
    const char* installedName;
    const char* entryName;
    int slot;  // of refusedCandidate
};
const Kind kServer = {'s', "qvsvnew.so", "sb", 0};
const Kind kAgent = {'a', "qvagsnew.so", "a", 1};
const Kind kClient = {'c', "qvclsnew.so", "cb", 2};

const Kind* kindOf(char letter) {
    return letter == 's' ? &kServer : letter == 'a' ? &kAgent : letter == 'c' ? &kClient : nullptr;
}

bool moduleFileName(char* out, int size, char platform, char kind, int32_t version) {
    int n = trf(out, size, "dll/%c%c%06d%s", platform, kind, (int)version, ".so");
    return n >= 0 && n < size;
}

// A path of its own: the converter and the loader outlive pathBuf's next use.
bool homePath(const char* name, char* out, int size) {
    int n = trf(out, size, "%s", homeFilePath(name));
    return out[0] && n < size;
}

long fileSize(const char* path) {
    FILE* f = openRegularFile(path, "rb");
    if (!f) return 0;
    long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : 0;
    fclose(f);
    return size < 0 ? 0 : size;
}

bool isPlaceholder(const char* path) {
    FILE* f = openRegularFile(path, "rb");
    if (!f) return false;
    char head[kPlaceholderBelow];
    size_t got = fread(head, 1, sizeof head, f);
    fclose(f);
    return got >= (size_t)kPlaceholderLength && strncasecmp(head, kPlaceholder, kPlaceholderLength) == 0;
}

const stSvVersionEntry* fileCheckEntry(char kind, char platform, int32_t version) {
    int records = sv.secCount < 0 ? 0 : sv.secCount > QV_SECURITY_MAX ? QV_SECURITY_MAX : sv.secCount;
    for (int r = 0; r < records; ++r) {
        const stSvFileCheckTable* t =
            fileCheckTable(sv.secRecords[r], (char)toupper((unsigned char)kind), (char)toupper((unsigned char)platform));
        if (!t) continue;
        int count = t->count < 0 ? 0 : t->count > QV_FILE_CHECKS_MAX ? QV_FILE_CHECKS_MAX : t->count;
        for (int i = 0; i < count; ++i)
            if (t->entries[i].version == version) return &t->entries[i];
    }
    return nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A pair ends at its first character that is not a digit; a text of
// another length leaves the digest at zeros.
void decodeDigest(const char* text, unsigned char out[16]) {
    memset(out, 0, 16);
    if (strnlen(text, 33) != 32) return;
    for (int i = 0; i < 16; ++i) {
        unsigned value = 0;
        for (int k = 0; k < 2; ++k) {
            int d = hexValue(text[2 * i + k]);
            if (d < 0) break;
            value = value * 16 + (unsigned)d;
        }
        out[i] = (unsigned char)value;
    }
}

// 1 done (built and verified, placeholder, or not needed), 0 the
// conversion failed, -1 nothing could be built.
int buildPlatform(stQvSv* game, char kind, char platform, int32_t version) {
    if (kind == 's' && platform != 'l') return 1;
    char name[256], source[512], target[512];
    if (!updateFileName(name, sizeof name, platform, kind, version) || !homePath(name, source, sizeof source))
        return -1;
    if (!moduleFileName(name, sizeof name, platform, kind, version) || !homePath(name, target, sizeof target))
        return -1;
    if (fileSize(source) < kPlaceholderBelow) return isPlaceholder(source) ? 1 : -1;
    const stSvVersionEntry* entry = fileCheckEntry(kind, platform, version);
    if (!entry) return -1;
    unsigned char a[16], b[16];
    decodeDigest(entry->digestA, a);
    decodeDigest(entry->digestB, b);
    int result = 1;
    if (const char* failure = convertHtmToBinary(source, target, (int32_t)entry->size, a, b)) {
        sv_print(game, 0, "%s", failure);
        remove(source);
        result = 0;
    }
    // Only the Linux module is kept: the others merely prove their update files.
    if (platform != 'l') remove(target);
    return result;
}

// Downloaded code runs only when the administrator has listed it.
bool candidateAllowed(stQvSv* game, const Kind& k, const char* name, const char* path, char digest[65]) {
    if (!sha256File(path, digest)) return false;
    if (moduleDigestAllowed(digest)) return true;
    char* seen = sv.refusedCandidate[k.slot];
    if (strcmp(seen, digest) != 0) {
        trf(seen, sizeof sv.refusedCandidate[0], "%s", digest);
        sv_print(game, 0, "Update Not Installed: %s (SHA-256 %s) is not in qvallow.dat", name, digest);
    }
    return false;
}

// Local: a second copy of this program must not bind to the running one's
// objects, nor lend its own to later loads.
int32_t candidateVersion(stQvSv* game, const Kind& k, const char* path) {
    void* h = loadLibrary(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) return 0;
    intptr_t v = 0;
    if (void* entry = librarySymbol(h, k.entryName)) {
        if (k.letter == 's')
            v = (intptr_t) reinterpret_cast<qvSbFn>(entry)(game, QV_CTL_VERSION, -1, 0, nullptr, 0);
        else if (k.letter == 'a')
            v = reinterpret_cast<qvAgentEntryFn>(entry)(game, QV_AGENT_VERSION_OP, 0, nullptr);
        else
            v = reinterpret_cast<qvClientEntryFn>(entry)(game, QV_CLIENT_VERSION_OP, 0, nullptr, 0);
    }
    closeLibrary(h);
    return (int32_t)v;
}

// Only the bytes whose digest the allow-list admitted are installed.
bool sameDigest(const char* sha256, const void* admitted) {
    return strcasecmp(sha256, static_cast<const char*>(admitted)) == 0;
}

// The next client-table poll finds every address changed and starts each
// player over as a new connection.
void resetSlotsForNewModule() {
    int32_t now = localClockMs();
    for (stSvSlot& s : sv.slots) {
        s.state = SLOT_PRE;
        s.name[0] = 0;
        s.address[0] = 0;
        s.sessionId = 0;
        s.dlFile[0] = 0;
        free(s.dlBuffer);
        s.dlBuffer = nullptr;
        s.authSeq = 0;
        s.authTries = 0;
        s.authCount = 0;
        s.stateMs = now;
    }
}

void install(stQvSv* game, const Kind& k, const char* module, const char* admitted) {
    char target[512];
    if (!homePath(k.installedName, target, sizeof target) || !copyModuleFile(module, target, sameDigest, admitted)) {
        // No restart flag: the old module would find the same update due and restart for ever.
        sv_print(game, 0, "ERROR Installing New Module (%s)", k.installedName);
        return;
    }
    if (k.letter == 's') {
        game->restartPending = 1;
        sv_print(game, 1, "Installing New Server Version");
        return;
    }
    if (k.letter == 'a') {
        game->agentEntry = nullptr;
        if (game->agentHandle) closeLibrary(game->agentHandle);
        game->agentHandle = nullptr;
        sv.agentVersion = 0;
    } else {
        if (game->clientSupportHandle) closeLibrary(game->clientSupportHandle);
        game->clientSupportHandle = nullptr;
        sv.clientVersion = 0;
    }
    sv_checkLocalVersionsNow(game);
    versionBanner(game, 0);
    resetSlotsForNewModule();
}

}  // namespace

void buildAndInstall(stQvSv* game, char kind, int32_t version, const int present[3]) {
    const Kind* k = kindOf(kind);
    if (!k || !present[0] || !present[1] || !present[2]) return;
    int results[3];
    for (int i = 0; i < 3; ++i) results[i] = buildPlatform(game, kind, kPlatforms[i], version);
    bool built = true;
    for (int i = 0; i < 3; ++i) {
        if (results[i] > 0) continue;
        built = false;
        sv_print(game, 1, "Error #5B76A Making DLL %c%c%06d", kPlatforms[i], kind, (int)version);
    }
    if (!built) return;
    char name[256], module[512];
    if (!moduleFileName(name, sizeof name, 'l', kind, version) || !homePath(name, module, sizeof module)) return;
    // A placeholder for 'l' leaves no module file: nothing to load, nothing said.
    if (!fileSize(module)) return;
    char digest[65];
    if (!candidateAllowed(game, *k, name, module, digest)) return;
    if (candidateVersion(game, *k, module) != version) return;
    install(game, *k, module, digest);
}
