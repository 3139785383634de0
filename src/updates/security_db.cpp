#include "updates/security_db.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/host_cache.h"
#include "base/print.h"
#include "base/files.h"
#include "base/service_hosts.h"
#include "base/state.h"
#include "base/text.h"
#include "updates/security_info.h"

namespace {

const char kDbName[] = "qvsv.db";
const char kHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";
constexpr int kDefaultTextSize = 512;

struct TableOnFile {
    char kind;
    char platform;
    stSvFileCheckTable stSvSecurity::*table;
};

// The order of the file: agents, clients, servers, each W, L, M.
const TableOnFile kTablesOnFile[] = {
    {'A', 'W', &stSvSecurity::agentW},  {'A', 'L', &stSvSecurity::agentL},  {'A', 'M', &stSvSecurity::agentM},
    {'C', 'W', &stSvSecurity::clientW}, {'C', 'L', &stSvSecurity::clientL}, {'C', 'M', &stSvSecurity::clientM},
    {'S', 'W', &stSvSecurity::serverW}, {'S', 'L', &stSvSecurity::serverL}, {'S', 'M', &stSvSecurity::serverM},
};

// The whole file as a NUL-terminated text and its size; NULL when it
// cannot be opened or its buffer cannot be had.
char* readWhole(const char* path, long* size) {
    FILE* f = openRegularFile(path, "rb");
    if (!f) return nullptr;
    char* text = nullptr;
    if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0 &&
        (text = static_cast<char*>(malloc((size_t)*size + 1)))) {
        size_t got = fread(text, 1, (size_t)*size, f);
        text[got] = 0;
    }
    fclose(f);
    return text;
}

// True when the file's records took the place of the built-in ones.
bool loadFile(const char* path) {
    long size = 0;
    char* text = readWhole(path, &size);
    if (!text) return false;
    bool parsed = size <= INT32_MAX && !parseSecurityInfo(text, (int32_t)size, &sv.secCount, sv.secRecords);
    free(text);
    return parsed;
}

// A file that is there but could not be used is kept aside, so that its
// servers and checks are not lost without a trace when the defaults go in.
void keepUnusable(const char* path) {
    if (access(path, F_OK) != 0 && errno == ENOENT) return;
    char bad[520];
    trf(bad, sizeof bad, "%s.bad", path);
    rename(path, bad);
}

}  // namespace

void refreshSecurityAddresses(stSvSecurity* records, int32_t count) {
    for (int i = 0; i < count && i < QV_SECURITY_MAX; ++i) {
        stSvSecurity& r = records[i];
        if (r.host[0]) {
            r.address[0] = 0;
            resolveHostCached(r.host, r.address);
        }
        // An unresolved name stands for itself, so that it is retried later.
        if (!r.address[0]) trf(r.address, sizeof r.address, "%s", r.host);
    }
}

void resolveMirrorAddress(stSvMirror& m) {
    if (m.host[0] && !m.address[0]) resolveHostCached(m.host, m.address);
}

void defaultMasterText(char* buf, int size) {
    static const char* const hosts[] = QV_SECURITY_HOSTS;
    buf[0] = 0;
    for (int i = 0; i < 4; ++i) traf(buf, size, "<p> S %d %s %d 0\r\n", i + 2, hosts[i], QV_SECURITY_PORT);
}

static void writeRecords(FILE* f) {
    fputs(kHeader, f);
    int n = sv.secCount;
    for (int i = 0; i < n && i < QV_SECURITY_MAX; ++i) {
        const stSvSecurity& r = sv.secRecords[i];
        fprintf(f, "<p> S %d %s %d %d\r\n", r.id, r.host, r.port, r.queryCount);
        for (int m = 0; m < r.mirrorCount && m < QV_MIRRORS_MAX; ++m)
            fprintf(f, "<p> M %s %u\r\n", r.mirrors[m].host, r.mirrors[m].port);
        for (const TableOnFile& t : kTablesOnFile) {
            const stSvFileCheckTable& table = r.*t.table;
            for (int e = 0; e < table.count && e < QV_FILE_CHECKS_MAX; ++e) {
                const stSvVersionEntry& v = table.entries[e];
                if (!digestWellFormed(v.digestA) || !digestWellFormed(v.digestB)) continue;
                fprintf(f, "<p> F %c %c %d %X %s %s\r\n", t.kind, t.platform, v.version, v.size, v.digestA,
                        v.digestB);
            }
        }
    }
}

void writeSecurityDb() {
    const char* path = homeFilePath(kDbName);
    if (!path[0]) return;
    AtomicFile file(path, 0644);
    if (file.stream()) writeRecords(file.stream());
    // The old database stays; the next update writes it again.
    if (!file.commit(AtomicFile::ON_DISK) && sv.game) sv_print(sv.game, 1, "File Write/Creation Error (%s)", kDbName);
}

void loadSecurityDb(stQvSv*) {
    if (sv.qv_sv_lan == 1) return;
    sv.securityDbLoaded = 1;
    char path[512];
    trf(path, sizeof path, "%s", homeFilePath(kDbName));
    char text[kDefaultTextSize];
    defaultMasterText(text, sizeof text);
    parseSecurityInfo(text, (int32_t)strlen(text), &sv.secCount, sv.secRecords);
    refreshSecurityAddresses(sv.secRecords, sv.secCount);
    if (!path[0]) return;
    bool parsed = loadFile(path);
    refreshSecurityAddresses(sv.secRecords, sv.secCount);
    for (int i = 0; i < sv.secCount && i < QV_SECURITY_MAX; ++i)
        for (int m = 0; m < sv.secRecords[i].mirrorCount && m < QV_MIRRORS_MAX; ++m)
            resolveMirrorAddress(sv.secRecords[i].mirrors[m]);
    if (parsed) return;
    keepUnusable(path);
    writeSecurityDb();
}
