#include "data/session_log.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/files.h"
#include "base/print.h"
#include "base/server_dat.h"
#include "base/state.h"
#include "base/text.h"

// The engine's answer replaces the name in the buffer; false when it fails.
bool engineCvar(stQvSv* game, const char* name, char* value, int size) {
    if (!game->queryEngine || size < 256) return false;
    memset(value, 0, (size_t)size);
    trf(value, size, "%s", name);
    if (game->queryEngine(QV_Q_CVAR, value) != 0) return false;
    value[size - 1] = 0;
    return true;
}

namespace {

// The session log's path from four characters before its last "/": the
// svlogs folder's name becomes logs and the number stays.
const char* sessionLogTail() {
    const char* path = sv.sessionLogPath;
    const char* slash = strrchr(path, '/');
    if (!slash) return path;
    return slash - path < 5 ? slash : slash - 4;
}

}  // namespace

void openNewServerLog(stQvSv* game) {
    if (sv.qv_sv_LogNext < sv.qv_sv_logfloor || sv.qv_sv_LogNext > sv.qv_sv_LogCeiling)
        sv.qv_sv_LogNext = sv.qv_sv_logfloor;
    char name[64];
    trf(name, sizeof name, "svlogs%s%08lu.log", "/", (unsigned long)sv.qv_sv_LogNext);
    // The log left is written no more; the other journals open again at
    // their next line.
    closeKeptJournals();
    const char* path = homeFilePath(name);
    // A path cut to fit would name another file: no session log then.
    trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s", strlen(path) < sizeof sv.sessionLogPath ? path : "");
    // unlink, not remove: a folder of that name is no old log.
    if (sv.sessionLogPath[0]) unlink(sv.sessionLogPath);
    if (sv.enabled) trLog(sv.sessionLogPath, "QV Log File %s Opened for %s (%c)", sv.sessionLogPath, "VRK", 'l');
    if (++sv.qv_sv_LogNext > sv.qv_sv_LogCeiling) sv.qv_sv_LogNext = sv.qv_sv_logfloor;
    writeServerDat(game);
}

void newLogRequest(stQvSv* game, int flag) {
    // Printed first, so that it closes the log being left.
    if (flag == 1) sv_print(game, 1, "Opening a New QV Server Log");
    trf(sv.qvLogMd5Name, sizeof sv.qvLogMd5Name, "%s", sv.sessionLogPath);
    sv.newLogMs = localClockMs();
    if (flag == 1) openNewServerLog(game);
    sv.gameLogMd5Name[0] = 0;
    if (sv.qv_sv_LogSync == 0) return;
    char path[sizeof sv.gameLogMd5Name];
    if (gameLogPath(game, path, sizeof path)) trf(sv.gameLogMd5Name, sizeof sv.gameLogMd5Name, "%s", path);
    redirectGameLog(game);
}

bool gameLogPath(stQvSv* game, char* path, int size) {
    char home[256], log[256];
    if (!engineCvar(game, "fs_homepath", home, sizeof home)) return false;
    if (!engineCvar(game, "g_log", log, sizeof log)) return false;
    trf(path, size, "%s%smain%s%s", home, "/", "/", log);
    return true;
}

void redirectGameLog(stQvSv* game) {
    // Without a session log there is no number for the game's log to take.
    if (!sv.sessionLogPath[0]) return;
    const char* tail = sessionLogTail();
    char home[256];
    if (engineCvar(game, "fs_homepath", home, sizeof home)) {
        char old[512];
        trf(old, sizeof old, "%s%smain%s%s", home, "/", "/", tail);
        // A cut name would be some other file.
        if (strlen(old) <= 255) {
            for (char* p = old; *p; ++p)
                if (*p == '\\') *p = '/';
            unlink(old);
        }
    }
    char setting[300];
    trf(setting, sizeof setting, "%s %s", "g_log", tail);
    if (game->callEngine) game->callEngine("Cvar_Set", setting);
}
