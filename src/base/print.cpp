/*
 * Formats each message once, then offers it to the console, a violation or cheat log, the remote
 * log and the session log. Remote reports leave through queueOutboundPacket, which calls sv_print
 * again when it refuses one, so reportDepth has to bound that loop.
 */
#include "base/print.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "base/digest.h"
#include "base/host_cache.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/text.h"

// A refused report prints its refusal, whose own report goes out in its
// place; deeper than that, a queue that keeps refusing would never end.
static int reportDepth;

static void remoteLogReport(stQvSv* game, const char* text) {
    if (!game || game->restartPending || !sv.qv_sv_LogAddr[0] || sv.qv_sv_LogPort < 1 || reportDepth > 1) return;
    resolveHostCached(sv.qv_sv_LogAddr, sv.logAddrIp);
    if (!sv.logAddrIp[0]) return;
    if (!sv.logPwHash[0]) logPwDigest("", sv.logPwHash);
    ++sv.logSeq;
    char report[1501];
    trf(report, sizeof report, "LKRRep \"%s\" %s |%lu| %s", sv.qv_sv_LogUser, sv.logPwHash, (unsigned long)sv.logSeq,
        text);
    int n = (int)strnlen(report, sizeof report);
    // Byte 0 stays plain and the 16 token bytes repeat from byte 1, so bytes 1 and 17 both use
    // logToken[0]. The length is taken beforehand, since XOR can produce zero bytes.
    if (sv.logScramble > 98)
        for (int p = 1; p < n; ++p) report[p] = (char)(report[p] ^ sv.logToken[(p - 1) % 16]);
    ++reportDepth;
    queueOutboundPacket(game, sv.logAddrIp, sv.qv_sv_LogPort, report, n);
    --reportDepth;
}

int sv_print(stQvSv* game, int level, const char* fmt, ...) {
    if (shuttingDown) return 1;
    char text[4150];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (game && game->printConsole) game->printConsole(text, 'A');
    if (level == -1)
        trLog(homeFilePath("sv_viol.log"), "%s", text);
    else if (level <= -2)
        trLog(homeFilePath("sv_cheat.log"), "%s", text);
    if (!sv.enabled) return 1;
    remoteLogReport(game, text);
    // Higher levels are less urgent: at a session level of 3, a listing at 99 is left out and 0
    // returned.
    if (level > sv.sessionLogLevel || !sv.sessionLogPath[0]) return 0;
    trLog(sv.sessionLogPath, "%s", text);
    return 1;
}

void versionBanner(stQvSv* game, int level) {
    char text[129];
    trf(text, sizeof text, "Quorvane Server (v%d.%03d | A%d C%d.%03d) %s", sv.ownVersion / 1000, sv.ownVersion % 1000,
        sv.agentVersion, sv.clientVersion / 1000, sv.clientVersion % 1000, sv.enabled ? "Enabled" : "**DISABLED**");
    sv_print(game, level, "%s", text);
}
