/*
 * Runs one pass of the module's periodic work in two halves. The first polls the clients, which
 * sets up the slot records and the player count that the second half's chores and player-dependent
 * stages rely on. A first half that exceeds its time budget postpones the second to a later pass.
 */
#include "supervision/housekeeping.h"

#include <ctype.h>
#include <stdlib.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/echoed_fields.h"
#include "supervision/ban_server.h"
#include "supervision/child_processes.h"
#include "supervision/chores.h"
#include "supervision/client_poll.h"
#include "supervision/log_digest.h"
#include "supervision/pattern_requests.h"
#include "supervision/scheduled_tasks.h"
#include "updates/local_versions.h"
#include "updates/master_query.h"
#include "updates/security_update.h"
#include "updates/transfers.h"
#include "updates/update_manager.h"
#include "webtool/http_server.h"

namespace {

// Asked once, in the second pass: the start-up's pass comes too early for
// some engines to know it.
void askGameVersion(stQvSv* game) {
    // The pass counter is raised before this call, so it reads 1 in the first pass. An empty
    // answer is stored as "unknown", which stops further asking.
    if (sv.gameVersion[0] || sv.housekeepingPasses <= 1) return;
    trf(sv.gameVersion, sizeof sv.gameVersion, "%s", "version");
    if (game->queryEngine) game->queryEngine(QV_Q_CVAR, sv.gameVersion);
    sv.gameVersion[sizeof sv.gameVersion - 1] = 0;
    if (!sv.gameVersion[0]) trf(sv.gameVersion, sizeof sv.gameVersion, "%s", "unknown");
    sv_print(game, 0, "Game Version [%s]", sv.gameVersion);
}

bool typeBPatternListed() {
    for (int i = 0; i < patternList.count; ++i)
        if (toupper((unsigned char)tableGet<stSvPattern>(patternList, i)->type) == 'B') return true;
    return false;
}

void updateCheck(stQvSv* game, int32_t now) {
    // The first check waits until 10 s after the start, later ones until 5 minutes after the
    // previous one began. The pattern flag is worked out afterwards, from the list as the update
    // leaves it.
    if (elapsedMs(now, sv.startMs) <= 9999 || elapsedMs(now, sv.updateCheckMs) <= 299999) return;
    sv.updateCheckMs = now;
    sv_updateModules(game);
    sv.bPatternsAvailable = typeBPatternListed() ? 1 : 0;
}

void firstHalf(stQvSv* game, int32_t now) {
    sv_checkLocalVersions(game);
    sv_checkKrnfc(game, now);
    sv_checkForSecurityUpdate(game);
    sv_checkClientStatus(game, now);
    pendingPatternRequest(game);
    sv_mgmtRefresh(game, now);
    wrongEchoNotice(game, now);
}

// The second half; false when a pending restart ends the pass at once.
bool secondHalf(stQvSv* game, int32_t now) {
    // playerSeen is set further down and not cleared here, so update checks and master queries
    // begin on a pass after the first counted player and go on when the server empties.
    if (sv.playerSeen) {
        updateCheck(game, now);
        if (game->restartPending) return false;
        sv_queryMasters(game, now);
    }
    sv_doClientRelatedChores(game, now);
    // The chores above also serve slots the count leaves out; the stages below need a counted
    // player.
    if (sv.playersConnected < 1) return true;
    banServerHello(game, now);
    sv.playerSeen = 1;
    patternPolls(game, now);
    runScheduledTasks(game, now);
    logDigestNotices(game, now);
    return true;
}

}  // namespace

int sv_generalHousekeeping(stQvSv* game) {
    if (!sv.enabled) return 0;
    ++sv.housekeepingPasses;
    int32_t now = localClockMs();
    // Every stage's random draws follow from the pass's time.
    srand((unsigned)now);
    askGameVersion(game);
    firstHalf(game, now);
    bool overran = elapsedMs(localClockMs(), now) > QV_HOUSEKEEPING_BUDGET_MS;
    // An overrun skips the second half but still collects finished children; a pending restart
    // returns before that.
    if (!overran && !secondHalf(game, now)) return 1;
    reapChildren();
    return 1;
}
