// The poll of the game's client table: connects, departures, the set-up of
// a new player's slot, and the count of players present.
#ifndef QV_SUPERVISION_CLIENT_POLL_H
#define QV_SUPERVISION_CLIENT_POLL_H

#include <stdint.h>

#include "qv/qvsv.h"

// From this required client version on, GUIDs come from the session start
// instead of the game's client record.
#define QV_GUID_FROM_SESSION_VERSION 996

void sv_checkClientStatus(stQvSv* game, int32_t now);
// Publishes the slot's GUID ("EmptySlot" while the slot is free) in the
// guid cvar families that qv_sv_mod selects. Set the state first.
void setGuidCvars(stQvSv* game, int slot);

#endif
