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

// The gates of the GUID steps, the same for the session start and the
// GUID query: a client too old to send a token, a LAN player's GUID kept
// for the connection, an empty text (which prints "Empty GUID"), a free
// slot or a bot.
bool guidStepsRun(stQvSv* game, int slot, const char* text);
// computeGuid, then the name-lock rule and, while registered, the ban
// server's query about the new GUID, whatever the rule did.
void runGuidSteps(stQvSv* game, int slot, char* text);

#endif
