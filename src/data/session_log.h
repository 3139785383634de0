#ifndef QV_DATA_SESSION_LOG_H
#define QV_DATA_SESSION_LOG_H

#include "qv/qvsv.h"

// Starts the next numbered session log and records the number after it.
void openNewServerLog(stQvSv* game);

// A NEWLOG request: notes the log being left for the digest notices; flag 1
// also starts the next session log; with qv_sv_LogSync the game's own log
// follows the session log's number.
void newLogRequest(stQvSv* game, int flag);

// A cvar's value from the engine into a buffer of at least 256 bytes;
// false when the engine does not answer.
bool engineCvar(stQvSv* game, const char* name, char* value, int size);

// The game's current log under its main folder; false when the engine does
// not tell fs_homepath or g_log.
bool gameLogPath(stQvSv* game, char* path, int size);

// Points the game's g_log at logs/ and the session log's number, deleting
// an old file of that name first.
void redirectGameLog(stQvSv* game);

#endif
