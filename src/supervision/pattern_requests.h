#ifndef QV_SUPERVISION_PATTERN_REQUESTS_H
#define QV_SUPERVISION_PATTERN_REQUESTS_H

#include <stdint.h>

#include "qv/qvsv.h"

// The pattern file a player's query asked for, once.
void pendingPatternRequest(stQvSv* game);
// The periodic requests for pattern files, in passes with a player connected.
void patternPolls(stQvSv* game, int32_t now);

#endif
