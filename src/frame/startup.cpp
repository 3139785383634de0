#include "frame/startup.h"

#include <string.h>

#include "frame/admission.h"
#include "frame/digest.h"
#include "frame/outbound.h"
#include "frame/print.h"
#include "frame/state.h"
#include "frame/text.h"

const char kStartUpFailed[] = "QV ERROR: Server Failed to Initialize";

static bool cvarBeginsWithOne(stQvSv* game, const char* name) {
    char buf[1024];
    trf(buf, sizeof buf, "%s", name);
    if (!game->queryEngine) return false;
    game->queryEngine(QV_Q_CVAR, buf);
    return buf[0] == '1';
}

StartUpResult moduleStartUp(stQvSv* game) {
    // Every attempt, before the game's cvar is looked at: the callbacks and
    // the outbound ring are there even while the module stays off.
    game->hashCallback = sv_hashCallback;
    game->admissionCallback = sv_admissionQuery;
    TrHostname.growMin = 64;
    buildOutboundRing();
    if (!cvarBeginsWithOne(game, "sv_quorvane")) return STARTUP_NOT_APPLICABLE;
    sv.enabled = 1;
    if (game->magic != QV_MAGIC) {
        sv_print(game, QV_LISTING, "Corrupt or Mismatched QV Server Files (%X)", game->magic & 0xFFFFu);
        return STARTUP_FAILED;
    }
    sv.game = game;
    initialised = 1;
    versionBanner(game, 0);
    return STARTUP_DONE;
}

void versionBanner(stQvSv* game, int level) {
    char text[129];
    trf(text, sizeof text, "Quorvane Server (v%d.%03d | A%d C%d.%03d) %s", sv.ownVersion / 1000, sv.ownVersion % 1000,
        sv.agentVersion, sv.clientVersion / 1000, sv.clientVersion % 1000, sv.enabled ? "Enabled" : "**DISABLED**");
    sv_print(game, level, "%s", text);
}
