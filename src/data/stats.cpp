// The game's statistics lines: "NEWLOG" rotates the session log and "init"
// saves the alias journal; the kill, death and skill lines are taken and
// change nothing, since the module keeps no statistics.
#include "data/stats.h"

#include <strings.h>

#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "data/aliases.h"
#include "data/session_log.h"

namespace {

// Only the first word counts, as a whole word in any case; the caller's
// text is lent and must come back as it was.
bool firstWordIsInit(char* text) {
    stSvTokens t;
    tokenizeArgs(&t, text, 0);
    return tokenLength(&t, 0) == 4 && strncasecmp(tokenAt(&t, 0), "init", 4) == 0;
}

}  // namespace

int sv_processStat(stQvSv* game, int, int, char* text, int flag) {
    if (!sv.enabled) return 1;
    if (text && strcasecmp(text, "NEWLOG") == 0) {
        newLogRequest(game, flag);
        return 1;
    }
    if (!firstWordIsInit(text)) return 1;
    flushAliases(game);
    if (sv.qv_sv_aliasautoload != 0) loadAliases(game);
    flushStats(game);
    return 1;
}

void flushStats(stQvSv* game) {
    sv_print(game, 1, "%d Stat Record%s Written to %s", 0, "s", homeFilePath("qvstat.dat"));
}
