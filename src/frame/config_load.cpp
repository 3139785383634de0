// Everything that configures the module when it goes into service.
#include "frame/config_load.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/config_files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "data/data_files.h"
#include "data/stats.h"
#include "updates/integrity_table.h"

void sv_loadConfig(stQvSv* game) {
    if (!sv.enabled) return;
    loadIntegrityDb(game);
    sv_loadDataFiles(game);
    char mainScript[] = "qvsv.cfg", userScript[] = "qvsvuser.cfg";
    // The user script is loaded after the main one, so its settings come last.
    loadConfigFile(game, mainScript, 0, 0);
    loadConfigFile(game, userScript, 0, 0);
    if (sv.qv_sv_LogSync == 1) {
        char newlog[] = "NEWLOG";
        // Flag 0 keeps the current session log and only points the game's log at its number.
        sv_processStat(game, -1, 7, newlog, 0);
    }
    // The NEWLOG request above fills these names, though no log was left behind here.
    sv.qvLogMd5Name[0] = 0;
    sv.gameLogMd5Name[0] = 0;
}
