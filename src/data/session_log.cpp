#include "data/session_log.h"

#include <stdio.h>

#include "frame/startup.h"
#include "frame/state.h"
#include "frame/text.h"

void openNewServerLog(stQvSv* game) {
    if (sv.qv_sv_LogNext < sv.qv_sv_logfloor || sv.qv_sv_LogNext > sv.qv_sv_LogCeiling)
        sv.qv_sv_LogNext = sv.qv_sv_logfloor;
    char name[64];
    trf(name, sizeof name, "svlogs%s%08lu.log", "/", (unsigned long)sv.qv_sv_LogNext);
    trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s", homeFilePath(name));
    if (sv.sessionLogPath[0]) remove(sv.sessionLogPath);
    if (sv.enabled) trLog(sv.sessionLogPath, "QV Log File %s Opened for %s (%c)", sv.sessionLogPath, "VRK", 'l');
    if (++sv.qv_sv_LogNext > sv.qv_sv_LogCeiling) sv.qv_sv_LogNext = sv.qv_sv_logfloor;
    writeServerDat(game);
}
