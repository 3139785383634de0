/*
 * Turns a module letter and a platform letter into one call of a plug-in's entry and returns its
 * number. variantOf picks the operation for the platform; 'a' goes to the agent's entry and any
 * other module letter to the client-support library.
 */
#include "supervision/plugin_check_value.h"

#include <ctype.h>

#include "base/system_calls.h"
#include "updates/local_versions.h"

namespace {

// Pairs a platform with the operation each plug-in takes for it: 'L' gives 182 for the agent and
// 0x14 for client support.
struct Variant {
    char platform;
    int clientOp;
    int agentOp;
};

// The last row serves every other platform.
const Variant kVariants[] = {{'m', 0x15, 183}, {'l', 0x14, 182}, {'w', 0x13, 181}};

const Variant& variantOf(char platform) {
    char p = (char)tolower((unsigned char)platform);
    for (const Variant& v : kVariants)
        if (v.platform == p) return v;
    // A fixed index, so 'w' must stay the third row when rows are added or moved.
    return kVariants[2];
}

}  // namespace

qvAgentCallFn agentCall(stQvSv* game) {
    if (game->agentEntry) return reinterpret_cast<qvAgentCallFn>(game->agentEntry);
    if (!game->agentHandle) return nullptr;
    return reinterpret_cast<qvAgentCallFn>(librarySymbol(game->agentHandle, "a"));
}

int32_t pluginCheckValue(stQvSv* game, char module, char platform) {
    const Variant& v = variantOf(platform);
    if (module == 'a') {
        qvAgentCallFn entry = agentCall(game);
        return entry ? (int32_t)entry(game, v.agentOp, nullptr, nullptr) : QV_CHECK_VALUE_MISSING;
    }
    if (!game->clientSupportHandle) return QV_CHECK_VALUE_MISSING;
    // Looked up each time: the module checks may have reloaded the library.
    auto entry = reinterpret_cast<qvClientEntryFn>(librarySymbol(game->clientSupportHandle, "cb"));
    return entry ? (int32_t)entry(game, v.clientOp, 0, nullptr, 0) : QV_CHECK_VALUE_MISSING;
}
