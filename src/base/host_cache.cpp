/*
 * Turns host names into dotted IPv4 addresses through a table that is searched first, ignoring
 * case, so that the blocking system lookup runs only for a name not yet held. The outcome of a
 * miss is stored even when it is a failure, once makeRoom has found a place. gameIsDNSresolved
 * stands apart: it asks the game engine and does not touch the table.
 */
#include "base/host_cache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <strings.h>

#include "base/service_hosts.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

extern "C" {
__attribute__((visibility("default"))) int32_t TrDnsThreadRunning;
__attribute__((visibility("default"))) int32_t TrDnsThreadExit;
}

namespace {

// An empty setting matches nothing, so it keeps no entry in the cache.
bool sameName(const char* a, const char* b) { return a[0] && strcasecmp(a, b) == 0; }

// A name the module keeps reaching: its entry is never the one replaced.
bool nameInUse(const char* name) {
    if (sameName(sv.qv_sv_LogAddr, name) || sameName(QV_BAN_HOST, name) || sameName(QV_NAMEREG_HOST, name))
        return true;
    for (int i = 0; i < sv.secCount && i < QV_SECURITY_MAX; ++i) {
        const stSvSecurity& r = sv.secRecords[i];
        if (sameName(r.host, name)) return true;
        for (int m = 0; m < r.mirrorCount && m < QV_MIRRORS_MAX; ++m)
            if (sameName(r.mirrors[m].host, name)) return true;
    }
    return false;
}

// At the bound the oldest entry nothing uses makes room; false when every
// entry is in use and the answer cannot be kept.
bool makeRoom() {
    if (TrHostname.count < QV_HOST_CACHE_MAX) return true;
    for (int i = 0; i < TrHostname.count; ++i) {
        if (nameInUse(tableGet<stSvHost>(TrHostname, i)->name)) continue;
        char* base = static_cast<char*>(TrHostname.base);
        const size_t size = (size_t)TrHostname.elemSize;
        // Closing the gap keeps the entries in order of age, which the search from index 0 relies
        // on. With 256 entries and i = 3, 252 records move down by one.
        memmove(base + (size_t)i * size, base + (size_t)(i + 1) * size, (size_t)(TrHostname.count - i - 1) * size);
        --TrHostname.count;
        return true;
    }
    return false;
}

}  // namespace

void resolveHostCached(const char* host, char* out) {
    out[0] = 0;
    if (!host) return;
    for (int i = 0; i < TrHostname.count; ++i) {
        stSvHost* h = tableGet<stSvHost>(TrHostname, i);
        if (strcasecmp(h->name, host) != 0) continue;
        // A remembered failure has an empty address, so the caller gets "" without another lookup.
        if (h->resolved) trf(out, 16, "%s", h->address);
        return;
    }
    stSvHost rec;
    memset(&rec, 0, sizeof rec);
    trf(rec.name, sizeof rec.name, "%s", host);
    if (inet_addr(host) != INADDR_NONE) {
        trf(out, 16, "%s", host);
    } else {
        struct hostent* he = gethostbyname(host);
        // Four address bytes are read below, so any other family or length counts as unresolved;
        // only the first address is used.
        if (he && he->h_addrtype == AF_INET && he->h_length == 4 && he->h_addr_list && he->h_addr_list[0]) {
            const unsigned char* a = reinterpret_cast<const unsigned char*>(he->h_addr_list[0]);
            trf(out, 16, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        }
    }
    rec.resolved = 1;
    trf(rec.address, sizeof rec.address, "%s", out);
    // The caller already has the answer in out; without room it is just not remembered, and the
    // next call looks it up again.
    if (makeRoom()) namedTableAppend(TrHostname, &rec);
}

void gameIsDNSresolved(char* host, char* ipOut) {
    if (!ipOut) return;
    ipOut[0] = 0;
    if (!sv.game || !sv.game->queryEngine) return;
    char buf[256];
    trf(buf, sizeof buf, "qv_isresolved %s", host ? host : "");
    sv.game->queryEngine(QV_Q_CVAR, buf);
    buf[sizeof buf - 1] = 0;
    trf(ipOut, 16, "%s", buf);
}
