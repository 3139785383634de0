#include "updates/update_manager.h"

#include "base/clock.h"
#include "base/security_record.h"
#include "base/state.h"
#include "updates/module_install.h"
#include "updates/security_info.h"
#include "updates/update_requests.h"

void (*updateRunProbe)(stQvSv* game) = nullptr;

namespace {

const char kPlatforms[3] = {'W', 'L', 'M'};
// The client module of 1.010 was withdrawn: the one before it stands in.
constexpr int32_t kClientWithdrawn = 1010;
constexpr int32_t kClientInstead = 1009;

struct Advertised {
    int32_t version;  // the common value of the three platforms
    bool due;
};

int32_t newestVersion(char kind, char platform) {
    int32_t newest = 0;
    for (const stSvSecurity& r : sv.secRecords) {
        const stSvFileCheckTable* t = fileCheckTable(r, kind, platform);
        if (!t) continue;
        int count = t->count < 0 ? 0 : t->count > QV_FILE_CHECKS_MAX ? QV_FILE_CHECKS_MAX : t->count;
        for (int i = 0; i < count; ++i)
            if (t->entries[i].version > newest) newest = t->entries[i].version;
    }
    return newest;
}

// Due when all three platforms advertise one version above the loaded one.
Advertised advertised(char kind, int32_t loaded) {
    int32_t v[3];
    bool withdrawn = false;
    for (int i = 0; i < 3; ++i) {
        v[i] = newestVersion(kind, kPlatforms[i]);
        if (v[i] == kClientWithdrawn) withdrawn = true;
    }
    if (kind == 'C' && withdrawn) v[0] = v[1] = v[2] = kClientInstead;
    return {v[0], v[0] == v[1] && v[1] == v[2] && v[0] > loaded};
}

// The request side for 'w', 'l', 'm'; true when the set is complete, after
// the build side has run on it.
bool kindBlock(stQvSv* game, char kind, int32_t version) {
    int present[3];
    const char platforms[3] = {'w', 'l', 'm'};
    for (int i = 0; i < 3; ++i) present[i] = updateFilePresent(game, kind, platforms[i], version) ? 1 : 0;
    if (!present[0] || !present[1] || !present[2]) return false;
    buildAndInstall(game, kind, version, present);
    return true;
}

}  // namespace

void sv_updateModules(stQvSv* game) {
    if (updateRunProbe) updateRunProbe(game);
    Advertised server = advertised('S', sv.ownVersion);
    Advertised agent = advertised('A', sv.agentVersion);
    Advertised client = advertised('C', sv.clientVersion);
    if (!server.due && !agent.due && !client.due) return;
    rebuildFileServerList();
    // The first two passes with a server update due give it the pass alone.
    if (server.due && sv.serverUpdatePasses < 2) {
        if (!kindBlock(game, 's', server.version)) sv.updateCheckMs = localClockMs();
        return;
    }
    if (agent.due) kindBlock(game, 'a', agent.version);
    if (client.due) kindBlock(game, 'c', client.version);
    if (server.due) kindBlock(game, 's', server.version);
}
