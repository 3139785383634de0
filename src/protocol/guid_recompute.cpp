// Query 'M': the client sends its GUID token again; the GUID and all that
// hangs on it are recomputed as at the session start, and a kick or ban
// still running against the GUID removes the player.
#include "protocol/query_letters.h"
#include "protocol/session_start.h"
#include "supervision/deferred_violations.h"

void clientQueryM(stQvSv* game, int slot, char* query) {
    char* text = query + 1;
    if (guidStepsRun(game, slot, text)) runGuidSteps(game, slot, text);
    enforcePriorKick(game, slot, PRIOR_KICK_QUERY);
}
