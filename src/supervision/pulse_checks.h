// The pulse turn's checks that cost an engine query or a client message:
// the MD5-tool query, the score text, the pattern probe and list message.
#ifndef QV_SUPERVISION_PULSE_CHECKS_H
#define QV_SUPERVISION_PULSE_CHECKS_H

#include <stdint.h>

#include "qv/qvsv.h"

// True when it gives up on an unanswered client (the turn ends).
bool md5ToolStep(stQvSv* game, int slot, int32_t now);
void scoreTextRefresh(stQvSv* game, int slot);
// True when the pattern list message went out (the turn ends).
bool patternSteps(stQvSv* game, int slot, int32_t now);

#endif
