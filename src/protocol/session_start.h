// The session start of a player's client module and the GUID computed from
// its token: the player's lasting identity in bans, power, name locks and
// aliases.
#ifndef QV_PROTOCOL_SESSION_START_H
#define QV_PROTOCOL_SESSION_START_H

#include <stddef.h>

#include "qv/qvsv.h"

// MD5 from start words that serve only for GUIDs. Changing them would
// orphan every GUID kept in the data files.
void guidDigest(const void* data, size_t length, unsigned char digest[16]);

// From `text` (split in place, restored before it returns): stores the
// slot's GUID, 32 lower-case hex digits or "NO_GUID", and its power, sets
// the guid cvars and logs a GUID that changed. Gates are the caller's.
void computeGuid(stQvSv* game, int slot, char* text);

#endif
