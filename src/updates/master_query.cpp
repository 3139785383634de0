#include "updates/master_query.h"

#include "base/clock.h"
#include "base/state.h"
#include "updates/file_requests.h"
#include "updates/security_db.h"

// Every 20 minutes the next place in turn; only a usable record is asked.
// The count is written before the requests so that it survives a restart.
void sv_queryMasters(stQvSv* game, int32_t now) {
    if (sv.qv_sv_lan == 1) return;
    if (elapsedMs(now, sv.masterQueryMs) <= 1199999) return;
    sv.masterQueryMs = now;
    sv.masterIndex = (sv.masterIndex + 1) % QV_SECURITY_MAX;
    if (sv.masterIndex >= sv.secCount) return;
    stSvSecurity& r = sv.secRecords[sv.masterIndex];
    if (r.id <= 1) return;
    ++r.queryCount;
    writeSecurityDb();
    sendSecurityInfoRequest(game, r);
    sendFirstPatternRequest(game, r);
}
