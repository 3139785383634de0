// Kicking, banning and removing players.
#ifndef QV_ADMIN_KICK_H
#define QV_ADMIN_KICK_H

#include "qv/qvsv.h"

// Minutes 0 or more: a kick; negative: a ban. No result: every outcome is printed.
void kickPlayer(stQvSv* game, const char* target, int minutes, const char* reason, int adminDecision);
// Slot 0..63; minutes 0 or more give the timed texts, negative the permanent ones.
void removePlayer(stQvSv* game, int slot, int minutes, const char* reason);

#endif
