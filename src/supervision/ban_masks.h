#ifndef QV_SUPERVISION_BAN_MASKS_H
#define QV_SUPERVISION_BAN_MASKS_H

#include "qv/qvsv.h"

// At a new connection: removes a player whose address falls under a ban
// mask of the ban list; true when it did (the slot is then reset).
bool banMaskKick(stQvSv* game, int slot, const char* reportedName);

#endif
