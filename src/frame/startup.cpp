// Brings the statically built module into service inside a running game.
#include "frame/startup.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "admin/config_files.h"
#include "admin/name_locks.h"
#include "base/clock.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/home_dir.h"
#include "base/host_cache.h"
#include "base/keyed_table.h"
#include "base/outbound.h"
#include "base/print.h"
#include "base/random.h"
#include "base/server_dat.h"
#include "base/service_hosts.h"
#include "base/state.h"
#include "base/system_calls.h"
#include "base/tables.h"
#include "base/text.h"
#include "data/aliases.h"
#include "data/session_log.h"
#include "data/stats.h"
#include "frame/admission.h"
#include "frame/config_load.h"
#include "supervision/housekeeping.h"
#include "updates/master_query.h"

const char kStartUpFailed[] = "QV ERROR: Server Failed to Initialize";

namespace {






int candidateVersion(const char* path) {
    void* h = loadLibrary(path, RTLD_NOW | RTLD_GLOBAL);
    if (!h) return 0;
    int version = 0;
    if (auto entry = reinterpret_cast<qvSbFn>(librarySymbol(h, "sb")))
        version = (int)(intptr_t)entry(sv.game, QV_CTL_VERSION, -1, 0, nullptr, 0);
    closeLibrary(h);
    return version;
}

// True when a newer module now waits in qvsvnew.so for the game's reload.
bool installNewerModule(stQvSv* game, const char* baseDir) {
    if (strcmp(baseDir, game->homePath) == 0) return false;
    char from[512], to[512];
    trf(from, sizeof from, "%sqvsv.so", baseDir);
    if (candidateVersion(from) <= sv.ownVersion) return false;
    trf(to, sizeof to, "%sqvsvnew.so", sv.homeDir);
    mkdir(sv.homeDir, kDirMode);
    // Only a whole copy is worth a restart: a partial one would be loaded as
    // code, and a copy that keeps failing would restart the game forever.
    if (!copyWholeFile(from, to)) {
        sv_print(game, 0, "ERROR Installing New Server Version (%s)", to);
        return false;
    }
    game->restartPending = 1;
    sv_print(game, 1, "Installing New Server Version from fs_basepath");
    return true;
}

// The folders the module writes whole files into: a process killed inside
// a replacement leaves its marked temporary file there.
void removeLeftoverTemporaries() {
    for (const char* f : {"", "htm", "dll", "svss"}) {
        char folder[512];
        trf(folder, sizeof folder, "%s", homeFilePath(f));
        if (folder[0]) removeCutReplacements(folder);
    }
}

void createWorkingDirs() {
    // A fresh home has no qv/ folder yet; without it nothing below can be made.
    mkdir(sv.homeDir, kDirMode);
    for (const char* d : {"htm", "dll", "svlogs", "svss"}) mkdir(homeFilePath(d), kDirMode);
    for (const char* f : {"qvsvev.log", "qvsvpkt.log", "qvsvsend.log"}) remove(homeFilePath(f));
    removeLeftoverTemporaries();
}

// Each is registered once for the life of the library; a failed one stays at -1.
void registerKeyedTables() {
    sv.ktHashNext = 1001;
    const struct {
        int32_t* handle;
        const char* name;
        int size;
    } tables[] = {
        {&sv.ktNameLocks, "NameLocks", (int)sizeof(stSvNameLock)},
        {&sv.ktAlias, "Alias", (int)sizeof(stSvAlias)},
        {&sv.ktPersStat, "PersStat", (int)sizeof(stSvStat)},
        {&sv.ktNewStat, "NewStat", (int)sizeof(stSvStat)},
    };
    for (const auto& t : tables)
        if (*t.handle < 0) *t.handle = multiIndexRegister(t.name, t.size);
}

void drawServerSerials() {
    if (sv.qv_sv_SsNext < 1) {
        uint32_t r = ((uint32_t)rand() << 16) | (uint32_t)rand();
        sv.qv_sv_SsNext = (int32_t)(r % 999999u) + 1;
    }
    if (sv.qv_sv_LogNext < sv.qv_sv_logfloor || sv.qv_sv_LogNext > sv.qv_sv_LogCeiling)
        sv.qv_sv_LogNext = sv.qv_sv_logfloor;
}

// Peers trust these to tell this run apart: they come from the system's
// random source, not from rand() seeded with the start time.
void drawIdentifiers() {
    unsigned char r[16];
    secureRandomBytes(r, sizeof r);
    int len = 8 + r[0] % 8;
    memset(sv.transferKey, 0, sizeof sv.transferKey);
    for (int i = len - 1; i >= 0; --i) {
        char c = (char)('!' + secureRandomWord() % 90);
        sv.transferKey[i] = c == '"' ? 'X' : c;
    }
    memset(sv.instanceHeader, 0xFF, 4);
    memcpy(sv.instanceHeader + 4, "QV_G", 4);
    secureRandomBytes(sv.instanceHeader + 8, 8);
}

void resolveServiceHosts() {
    if (sv.qv_sv_lan == 1) return;
    sv.nameRegAddr[0] = 0;
    resolveHostCached(QV_NAMEREG_HOST, sv.nameRegAddr);
    sv.banAddr[0] = 0;
    resolveHostCached(QV_BAN_HOST, sv.banAddr);
}

bool firstCharIsOne(stQvSv* game, const char* cvar) {
    char buf[1024];
    queryCvar(game, cvar, buf, sizeof buf);
    return buf[0] == '1';
}

}  // namespace

StartUpResult moduleStartUp(stQvSv* game) {
    // Every attempt, before the game's cvar is looked at: the callbacks and
    // the outbound ring are there even while the module stays off.
    game->hashCallback = sv_hashCallback;
    game->admissionCallback = sv_admissionQuery;
    TrHostname.growMin = 64;
    buildOutboundRing();
    if (!firstCharIsOne(game, "sv_quorvane")) return STARTUP_NOT_APPLICABLE;
    sv.enabled = 1;
    if (game->magic != QV_MAGIC) {
        sv_print(game, QV_LISTING, "Corrupt or Mismatched QV Server Files (%X)", game->magic & 0xFFFFu);
        return STARTUP_FAILED;
    }
    sv.game = game;
    int32_t now = localClockMs();
    srand((unsigned)now);
    sv.masterIndex = rand() % 4;

    char baseDir[512];
    buildBaseDir(game, baseDir, sizeof baseDir);
    if (!buildHomePath(game)) {
        sv_print(game, 0, "ERROR Home Path Too Long (fs_homepath)");
        return STARTUP_FAILED;
    }
    trf(sv.homeDir, sizeof sv.homeDir, "%s", game->homePath);
    if (installNewerModule(game, baseDir)) return STARTUP_FAILED;

    sv.startMs = now;
    game->homePath[0] = 0;
    initHomeDir(game);
    trf(sv.homeDir, sizeof sv.homeDir, "%s", game->homePath);
    createWorkingDirs();
    registerKeyedTables();
    trf(game->msgPrefix, sizeof game->msgPrefix, "%s", "^3Quorvane Server");
    char serials[] = "qvsv.dat";
    loadConfigFile(game, serials, 0, 0);
    drawServerSerials();
    openNewServerLog(game);
    sv_loadConfig(game);
    if (sv.qv_sv_aliasfn[0] || sv.qv_sv_aliasmax != 0) {
        flushAliases(game);
        loadAliases(game);
    }
    if (outboundQueue.count != 256)
        sv_print(game, 0, "ERROR Creating Outbound Packet Queue (%lu)", (unsigned long)outboundQueue.count);
    drawIdentifiers();
    sv.masterQueryMs = (int32_t)((uint32_t)now - 1080000u);
    sv_queryMasters(game, now);
    sv_generalHousekeeping(game);
    sv.sessionNumber = secureRandomWord();
    resolveServiceHosts();
    initialised = 1;
    versionBanner(game, 0);
    return STARTUP_DONE;
}



