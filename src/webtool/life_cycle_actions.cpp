// The web tool's restart and update requests, the counterparts of the
// console's qv_sv_Restart and qv_sv_Update.
#include "webtool/life_cycle_actions.h"

#include "base/clock.h"
#include "base/state.h"
#include "updates/master_query.h"
#include "updates/update_manager.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"

stSvUpdateServices webUpdateServices = {sv_queryMasters, sv_updateModules};

namespace {

constexpr int32_t kHourMs = 3600000;

bool securityServerKnown() {
    for (int i = 0; i < sv.secCount; ++i)
        if (sv.secRecords[i].id > 1) return true;
    return false;
}

}  // namespace

// Only the flag: the frame and the game carry the restart out. Unlike the
// console command it does not wait out a scheduled task's half second.
stSvPage* webRestart(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    game->restartPending = 1;
    return buildQvSettingsScreen(game, page, "* qv_sv_Restart ISSUED *");
}

stSvPage* webUpdate(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    // The clock now, not the pass's: the poll may have waited on the peer.
    int32_t now = localClockMs();
    if (elapsedMs(now, sv.taskRunMs) > 499 && securityServerKnown()) {
        // An hour back: the query finds its time up, and so does the next
        // pass's update check.
        int32_t past = (int32_t)((uint32_t)now - (uint32_t)kHourMs);
        sv.updateCheckMs = past;
        sv.masterQueryMs = past;
        webUpdateServices.queryMasters(game, now);
        webUpdateServices.updateModules(game);
    }
    return buildQvSettingsScreen(game, page, "* qv_sv_Update ISSUED *");
}
