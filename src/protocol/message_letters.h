// The handlers of the client message letters that live in files of their
// own; each takes the whole message, its letter first.
#ifndef QV_PROTOCOL_MESSAGE_LETTERS_H
#define QV_PROTOCOL_MESSAGE_LETTERS_H

#include "qv/qvsv.h"

typedef void (*MessageHandler)(stQvSv* game, int slot, int length, char* message);

void clientMessageJ(stQvSv* game, int slot, int length, char* message);  // session start
void clientMessageT(stQvSv* game, int slot, int length, char* message);  // deferred violation
void clientMessageV(stQvSv* game, int slot, int length, char* message);  // player rcon

#endif
