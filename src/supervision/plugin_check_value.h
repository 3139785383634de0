// The check values that the two server-side plug-ins compute for a player's
// platform: sent in the chain's module-check requests and put in the texts
// their answers are expected to match.
#ifndef QV_SUPERVISION_PLUGIN_CHECK_VALUE_H
#define QV_SUPERVISION_PLUGIN_CHECK_VALUE_H

#include <stdint.h>

#include "qv/qvsv.h"

// Given when a plug-in or its entry is missing.
#define QV_CHECK_VALUE_MISSING 25000

#include "updates/local_versions.h"

typedef qvAgentEntryFn qvAgentCallFn;

// module 'a' (agent plug-in) or 'c' (client-support plug-in); platform is
// the challenge's first character, any case ('m', 'l', anything else = 'w').
int32_t pluginCheckValue(stQvSv* game, char module, char platform);

// The agent's entry: the stored one, else looked up (and not kept); null
// when there is no plug-in.
qvAgentCallFn agentCall(stQvSv* game);

#endif
