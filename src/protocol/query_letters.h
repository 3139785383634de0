// The handlers of the client query letters that live in files of their
// own; each takes the whole query, its letter first, and answers (if at
// all) the asking slot only.
#ifndef QV_PROTOCOL_QUERY_LETTERS_H
#define QV_PROTOCOL_QUERY_LETTERS_H

#include <stdint.h>

#include "qv/qvsv.h"

typedef void (*QueryHandler)(stQvSv* game, int slot, char* query);

void clientQueryB(stQvSv* game, int slot, char* query);  // value of a server cvar
void clientQueryD(stQvSv* game, int slot, char* query);  // player list
void clientQueryJ(stQvSv* game, int slot, char* query);  // power list
void clientQueryT(stQvSv* game, int slot, char* query);  // alias list
void clientQueryK(stQvSv* game, int slot, char* query);  // violation the client detected
void clientQueryR(stQvSv* game, int slot, char* query);  // report context
void clientQueryM(stQvSv* game, int slot, char* query);  // GUID token sent again
void clientQueryN(stQvSv* game, int slot, char* query);  // MD5-tool check reply
void clientQueryU(stQvSv* game, int slot, char* query);  // game-file check reply
void clientQueryV(stQvSv* game, int slot, char* query);  // restriction hit

#endif
