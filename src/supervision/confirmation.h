// The pulse-turn rules on a player's standing and score: confirmation and
// forcing to spectator, the spectator-name prefix, the low negative score.
#ifndef QV_SUPERVISION_CONFIRMATION_H
#define QV_SUPERVISION_CONFIRMATION_H

#include <stdint.h>

#include "qv/qvsv.h"

// A player comes from a slot's confirmed address only when his host is the
// stored one: the address equals it or goes on with the port after ':'.
bool confirmedAddressMatches(const char* stored, const char* address);
void confirmationStep(stQvSv* game, int slot, int32_t now, int32_t score, int32_t deaths);
void spectatorNameStep(stQvSv* game, int slot);
void lowScoreStep(stQvSv* game, int slot, int32_t score);

#endif
