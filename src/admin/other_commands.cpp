/*
 * Carries out the console commands that act on the module as a whole, mostly by changing a field
 * of sv or passing a request on. The cmd functions unpack the arguments; restart, update and IP
 * guard then go through functions that other code can call without a command line. Restart and
 * update both compare the current time with sv.taskRunMs before acting.
 */
#include "admin/other_commands.h"

#include <string.h>

#include "admin/client_text.h"
#include "admin/command_processor.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "data/stats.h"
#include "updates/master_query.h"
#include "updates/update_manager.h"

namespace {

constexpr int32_t kHourMs = 3600000;

// Records with an id of 1 or less do not count as a known server.
bool securityServerKnown() {
    for (int i = 0; i < sv.secCount; ++i)
        if (sv.secRecords[i].id > 1) return true;
    return false;
}

}  // namespace

void qv_sv_Restart(stQvSv* game, int32_t now) {
    // At exactly 500 ms the request is still ignored; from 501 on it is accepted. Only a flag is
    // set here, so the restart does not happen inside this call.
    if (elapsedMs(now, sv.taskRunMs) > 500) {
        game->restartPending = 1;
        return;
    }
    sv_print(game, 0, "qv_sv_restart ignored");
}

void qv_sv_Update(stQvSv* game, int32_t now) {
    // Unlike a refused restart, a refused update prints nothing. The time below is subtracted
    // unsigned so that it wraps around instead of overflowing near the lowest clock value.
    if (elapsedMs(now, sv.taskRunMs) <= 499 || !securityServerKnown()) return;
    // An hour back: both the query and the update check find their time up.
    int32_t past = (int32_t)((uint32_t)now - (uint32_t)kHourMs);
    sv.updateCheckMs = past;
    sv.masterQueryMs = past;
    sv_queryMasters(game, now);
    sv_updateModules(game);
}

void addIpGuard(stQvSv* game, const char* address) {
    stSvIpGuard g;
    memset(&g, 0, sizeof g);
    if (!address) address = "";
    // Cuts the address at its first colon, or takes all of it when there is none. The zero fill
    // above supplies the terminator, as only n characters are copied.
    size_t n = strcspn(address, ":");
    if (n > sizeof g.prefix - 1) n = sizeof g.prefix - 1;
    memcpy(g.prefix, address, n);
    if (!namedTableAppend(ipGuardList, &g)) return;
    sv_print(game, 0, "Added IP Guard: %s", g.prefix);
}

void cmdRestart(const stSvCmdArgs& args) { qv_sv_Restart(args.game, args.nowMs); }

void cmdUpdate(const stSvCmdArgs& args) { qv_sv_Update(args.game, args.nowMs); }

void cmdEnableKicks(const stSvCmdArgs& args) {
    // The flag is inverted: nonzero means that kicks are held back.
    if (!sv.kicksSuspended) {
        sv_print(args.game, 0, "qv_sv_enablekicks: Kicking for violations was already enabled");
        return;
    }
    sv.kicksSuspended = 0;
    sv_print(args.game, 0, "qv_sv_enablekicks: Kicking for violations is now enabled");
}

void cmdNewLog(const stSvCmdArgs& args) {
    char request[] = "NEWLOG";
    sv_processStat(args.game, -1, 7, request, 1);
}

void cmdSay(const stSvCmdArgs& args) {
    // A token ends before any digit that follows it, so the number is its own.
    int n = digitsValue(tokenAt(args.tokens, 1));
    // Players are numbered from 1, so QV_SLOTS itself is valid and becomes the last slot. Number 0
    // becomes slot -1, as in the kick notices; larger numbers are dropped without a message.
    if (n > QV_SLOTS) return;
    char text[QV_CLIENT_TEXT_MAX];
    trf(text, sizeof text, "%c%s%s", 'A', sv.qv_sv_localkey[0] ? "" : "^3ADMIN: ", restOfLine(args, 2));
    queueClientText(args.game, n == 0 ? -1 : n - 1, text);
}

void cmdInit(const stSvCmdArgs& args) {
    // Resets the module's own record of each slot; no client is dropped here.
    for (stSvSlot& s : sv.slots) resetSlot(s);
    sv_print(args.game, 0, "All players re-initialized");
}

void cmdSetServerVersion(const stSvCmdArgs& args) { sv.ownVersion = digitsValue(tokenAt(args.tokens, 1)); }

// This also changes how cvar ranges are listed: at 1018 or below, listCvarRanges sends a client
// one entry per request instead of as many as fit.
void cmdSetClientVersion(const stSvCmdArgs& args) { sv.clientVersion = digitsValue(tokenAt(args.tokens, 1)); }

void cmdSetAgentVersion(const stSvCmdArgs& args) { sv.agentVersion = digitsValue(tokenAt(args.tokens, 1)); }

void cmdIpGuard(const stSvCmdArgs& args) { addIpGuard(args.game, restOfLine(args, 1)); }

void cmdHomePath(const stSvCmdArgs& args) { sv_print(args.game, 0, "Home Path is %s", sv.homeDir); }
