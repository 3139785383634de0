#include "updates/master_query.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <string.h>

#include "base/clock.h"
#include "base/host_cache.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "updates/file_requests.h"
#include "updates/security_db.h"

namespace {

constexpr int32_t kQueryEveryMs = 1200000;

// The place whose turn it is; false when the turn is not yet due.
bool takeTurn(int32_t now) {
    if (sv.qv_sv_lan == 1) return false;
    if (elapsedMs(now, sv.masterQueryMs) < kQueryEveryMs) return false;
    sv.masterQueryMs = now;
    sv.masterIndex = sv.masterIndex + 1 > QV_SECURITY_MAX - 1 ? 0 : sv.masterIndex + 1;
    return true;
}

// A host whose address is its own name was never looked up: only a dotted
// address may stand for itself.
bool resolved(stSvSecurity& r) {
    if (r.host[0]) resolveHostCached(r.host, r.address);
    if (!r.address[0] || strcmp(r.address, "127.0.0.1") == 0) return false;
    return strcmp(r.address, r.host) != 0 || inet_addr(r.host) != INADDR_NONE;
}

// The pattern file asked for replaces the type-b records; until it comes
// they stay in their places as empty records.
void clearTypeBPatterns() {
    for (int i = 0; i < patternList.count; ++i) {
        stSvPattern* p = tableGet<stSvPattern>(patternList, i);
        if (p && toupper((unsigned char)p->type) == 'B') memset(p, 0, (size_t)patternList.elemSize);
    }
}

}  // namespace

// The count is written before the requests so that it survives a restart
// whatever becomes of them.
void sv_queryMasters(stQvSv* game, int32_t now) {
    if (!takeTurn(now)) return;
    if (sv.masterIndex >= sv.secCount) return;
    stSvSecurity& r = sv.secRecords[sv.masterIndex];
    if (r.id == 0 || r.id == 1) return;
    ++r.queryCount;
    writeSecurityDb();
    if (!resolved(r)) {
        sv_print(game, 1, "No Master Query Sent - DNS has not yet resolved for %s", r.host);
        return;
    }
    bool info = sendSecurityInfoRequest(game, r) == REQUEST_QUEUED;
    bool pattern = sendFirstPatternRequest(game, r) == REQUEST_QUEUED;
    if (pattern) clearTypeBPatterns();
    if (info || pattern) sv_print(game, 1, "Master Query Sent to (%s) %s", r.host, r.address);
}
