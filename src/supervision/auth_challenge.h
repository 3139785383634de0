// The 20-s step of a ready client: a challenge to its agent, or the request
// of its current integrity-check position; violation 101 when the agent
// leaves challenges unanswered.
#ifndef QV_SUPERVISION_AUTH_CHALLENGE_H
#define QV_SUPERVISION_AUTH_CHALLENGE_H

#include <stdint.h>

#include "qv/qvsv.h"

// At or below this required agent version no challenges go out.
#define QV_AGENT_CHALLENGE_MIN 1284
#define QV_AUTH_STEP_MS 20000

void authChallengeStep(stQvSv* game, int slot, int32_t now);

#endif
