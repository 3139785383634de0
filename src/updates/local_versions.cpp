/*
 * Loads the client and agent plug-ins and learns their versions. For a plug-in of unknown version,
 * sv_checkLocalVersions runs a load sequence: the installed file, the shipped one if that does not
 * load, then cached copies if no version was learned. Versions and retry state live in sv, library
 * handles in game. File copies pass through copyModuleFile, which commits a copy only after
 * reading it whole and, where asked, checking its digest.
 */
#include "updates/local_versions.h"

#include <ctype.h>
#include <dlfcn.h>
#include <stdio.h>

#include "base/clock.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/home_dir.h"
#include "base/print.h"
#include "base/security_record.h"
#include "base/state.h"
#include "base/system_calls.h"
#include "base/text.h"
#include "protocol/packet_keys.h"
#include "updates/module_allow_list.h"
#include "updates/security_info.h"

namespace {

// The last three fields are pointers to members: sv.*p.version and game->*p.handle reach the right
// field for either plug-in, so the shared steps need no branch on kind.
struct Plugin {
    char kind;
    const char* newName;
    const char* currentName;
    const char* oldName;
    const char* shippedName;
    int32_t stSvPrivData::*version;
    stSvPluginLoad stSvPrivData::*load;
    void* stQvSv::*handle;
};

const Plugin kClient = {'c',  "qvclsnew.so", "qvcls.so", "qvclsold.so", "qvcl.so", &stSvPrivData::clientVersion,
                        &stSvPrivData::clientLoad, &stQvSv::clientSupportHandle};
const Plugin kAgent = {'a',  "qvagsnew.so", "qvags.so", "qvagsold.so", "qvag.so", &stSvPrivData::agentVersion,
                       &stSvPrivData::agentLoad, &stQvSv::agentHandle};

// The client module of 1.010 answers with the version it replaced.
constexpr int32_t kClientMisreported = 1010;
constexpr int32_t kClientReportedAs = 1008;
constexpr int kCachedVersionsTried = 10;

const Plugin* pluginOf(char kind) { return kind == 'c' ? &kClient : kind == 'a' ? &kAgent : nullptr; }

// False for an empty directory or a path that was cut short, so no caller opens a truncated name.
bool pathIn(const char* dir, const char* name, char* out, int size) {
    int n = trf(out, size, "%s%s", dir, name);
    return dir[0] && n >= 0 && n < size;
}

// The agent's entry is cleared before its library goes, so no entry of a
// closed library stays reachable.
void unloadPlugin(stQvSv* game, const Plugin& p) {
    if (p.kind == 'a') game->agentEntry = nullptr;
    if (game->*p.handle) closeLibrary(game->*p.handle);
    game->*p.handle = nullptr;
}

// The rotation and the load; an agent without "a" counts as not loaded.
void loadPlugin(stQvSv* game, const Plugin& p) {
    game->*p.handle = rotateModuleFile(game, p.newName, p.currentName, p.oldName);
    if (p.kind != 'a' || !game->agentHandle) return;
    game->agentEntry = librarySymbol(game->agentHandle, "a");
    if (!game->agentEntry) unloadPlugin(game, p);
}

void askVersion(stQvSv* game, const Plugin& p) {
    if (!(game->*p.handle)) return;
    if (p.kind == 'a') {
        auto entry = reinterpret_cast<qvAgentEntryFn>(game->agentEntry);
        if (entry) sv.agentVersion = (int32_t)entry(game, QV_AGENT_VERSION_OP, nullptr, nullptr);
        return;
    }
    // Looked up each time: the library may be another by the next call.
    auto entry = reinterpret_cast<qvClientEntryFn>(librarySymbol(game->clientSupportHandle, "cb"));
    if (!entry) return;
    int32_t v = (int32_t)entry(game, QV_CLIENT_VERSION_OP, 0, nullptr, 0);
    sv.clientVersion = v == kClientMisreported ? kClientReportedAs : v;
}

bool listed(const char* sha256, const void*) { return moduleDigestAllowed(sha256); }

// Without mustBeListed the admit function is null and copyModuleFile makes no digest test.
bool copyModule(const char* from, const char* to, bool mustBeListed) {
    return copyModuleFile(from, to, mustBeListed ? listed : nullptr, nullptr);
}

void copyShipped(const Plugin& p) {
    char from[512], to[512];
    if (!pathIn(sv.homeDir, p.shippedName, from, sizeof from) || !pathIn(sv.homeDir, p.currentName, to, sizeof to))
        return;
    copyModule(from, to, false);
}

void loadFailed(stQvSv* game, const Plugin& p, int32_t now) {
    stSvPluginLoad& load = sv.*p.load;
    // Held together with the time starts the retry wait. The reported flag keeps later failures
    // quiet until a successful load resets the whole record.
    load.held = 1;
    load.failMs = now;
    if (load.reported) return;
    load.reported = 1;
    char path[512];
    pathIn(sv.homeDir, p.currentName, path, sizeof path);
    sv_print(game, 1, "CRITICAL ERROR: Cannot Load %s", path);
}

// Whatever is loaded for the plug-in is closed first: it has no version.
void loadSequence(stQvSv* game, const Plugin& p, int32_t now) {
    unloadPlugin(game, p);
    loadPlugin(game, p);
    if (!(game->*p.handle)) {
        copyShipped(p);
        loadPlugin(game, p);
    }
    askVersion(game, p);
    // A library can load and still give no version. The search may put another library in its
    // place, so the question is asked again afterwards.
    if (sv.*p.version <= 0) {
        sv_findLocalVersion(game, p.kind);
        askVersion(game, p);
    }
    if (sv.*p.version > 0)
        sv.*p.load = stSvPluginLoad{};
    else
        loadFailed(game, p, now);
}

bool due(const Plugin& p, int32_t now) {
    const stSvPluginLoad& load = sv.*p.load;
    // A known version is never due. An unknown one is due at once unless a failure is being held,
    // and then again after QV_PLUGIN_RETRY_MS.
    return sv.*p.version <= 0 && (!load.held || elapsedMs(now, load.failMs) >= QV_PLUGIN_RETRY_MS);
}

// The highest version across the tables of all security records, or 0 when none is advertised,
// which sv_findLocalVersion takes as nothing to look for.
int32_t newestAdvertised(char kind) {
    int32_t newest = 0;
    for (stSvSecurity& r : sv.secRecords) {
        const stSvFileCheckTable* t = fileCheckTable(r, (char)toupper((unsigned char)kind), 'L');
        if (!t) continue;
        int count = t->count < 0 ? 0 : t->count > QV_FILE_CHECKS_MAX ? QV_FILE_CHECKS_MAX : t->count;
        for (int i = 0; i < count; ++i)
            if (t->entries[i].version > newest) newest = t->entries[i].version;
    }
    return newest;
}

}  // namespace

// Digests and writes the same buffers in one pass, so the digest belongs to exactly the bytes
// written and not to a second reading that might differ. Each failure returns before the commit.
bool copyModuleFile(const char* from, const char* to, bool (*admit)(const char* sha256, const void* arg),
                    const void* arg) {
    // The copies are libraries the game loads as code: the owner's to change.
    constexpr mode_t kModuleMode = 0755;
    FILE* in = openRegularFile(from, "rb");
    if (!in) return false;
    AtomicFile out(to, kModuleMode);
    bool ok = out.stream() != nullptr;
    stSvSha256 digest;
    sha256Start(digest);
    size_t total = 0;
    unsigned char buf[8192];
    size_t got;
    while (ok && (got = fread(buf, 1, sizeof buf, in)) > 0) {
        sha256Feed(digest, buf, got);
        ok = fwrite(buf, 1, got, out.stream()) == got;
        total += got;
    }
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart. An empty source counts as a failure.
    ok = ok && !ferror(in) && total > 0;
    fclose(in);
    if (!ok) return false;
    // The digest is complete only after the last block, so admission is decided here, between the
    // copying and the commit.
    if (admit) {
        unsigned char d[32];
        sha256Finish(digest, d);
        char hex[65];
        sha256Text(d, hex);
        if (!admit(hex, arg)) return false;
    }
    return out.commit(AtomicFile::ON_DISK);
}

void sv_checkLocalVersions(stQvSv* game) {
    if (sv.clientVersion > 0 && sv.agentVersion > 0) return;
    // Every path is built from the home directory: before the start-up has
    // one there is nothing to load from.
    if (!sv.homeDir[0]) return;
    int32_t now = localClockMs();
    if (due(kClient, now)) loadSequence(game, kClient, now);
    if (due(kAgent, now)) loadSequence(game, kAgent, now);
}

void sv_checkLocalVersionsNow(stQvSv* game) {
    // Only the wait is lifted; reported stays set, so a forced attempt that fails again prints no
    // second message.
    sv.clientLoad.held = 0;
    sv.agentLoad.held = 0;
    sv_checkLocalVersions(game);
}

// Looks for a cached module to load, from the newest advertised version downwards. It does not ask
// the loaded library for its version; loadSequence does that after the call.
void sv_findLocalVersion(stQvSv* game, char kind) {
    const Plugin* p = pluginOf(kind);
    if (!p) return;
    initHomeDir(game);
    int32_t newest = newestAdvertised(kind);
    if (kind == 'c' && newest == kClientMisreported) newest = kClientReportedAs;
    char to[512];
    if (newest < 1 || !pathIn(game->homePath, p->newName, to, sizeof to)) return;
    // Versions are tried one by one: 1070 leads down to 1061, while a newest of 3 stops after 1.
    for (int k = 0; k < kCachedVersionsTried && newest - k >= 1; ++k) {
        char name[32], from[512];
        // The number is padded to six digits: version 1008 of the client is dll/lc001008.so.
        trf(name, sizeof name, "dll/l%c%06d.so", kind, (int)(newest - k));
        // Not there, not whole or not listed: passed over as if missing.
        if (!pathIn(game->homePath, name, from, sizeof from) || !copyModule(from, to, true)) continue;
        // loadPlugin overwrites the handle, so a library still open must be closed first or
        // nothing could close it later.
        unloadPlugin(game, *p);
        loadPlugin(game, *p);
        if (game->*p->handle) return;
    }
}
