#include "data/stats.h"

#include <strings.h>

#include "data/session_log.h"
#include "base/state.h"

// Only the log-rotation request is handled yet; every other line is taken
// and has no effect.
int sv_processStat(stQvSv* game, int, int, char* text, int flag) {
    if (!sv.enabled) return 1;
    if (text && strcasecmp(text, "NEWLOG") == 0) newLogRequest(game, flag);
    return 1;
}
