// The handlers of the client message letters that live in files of their
// own; each takes the whole message, its letter first.
#ifndef QV_PROTOCOL_MESSAGE_LETTERS_H
#define QV_PROTOCOL_MESSAGE_LETTERS_H

#include <stdint.h>

#include "qv/qvsv.h"

typedef void (*MessageHandler)(stQvSv* game, int slot, int length, char* message);

void clientMessageE(stQvSv* game, int slot, int length, char* message);  // agent download request
void clientMessageF(stQvSv* game, int slot, int length, char* message);  // client-module download request
void clientMessageO(stQvSv* game, int slot, int length, char* message);  // download restart
void clientMessageG(stQvSv* game, int slot, int length, char* message);  // screenshot announce
void clientMessageH(stQvSv* game, int slot, int length, char* message);  // screenshot chunk
void clientMessageJ(stQvSv* game, int slot, int length, char* message);  // session start
void clientMessageL(stQvSv* game, int slot, int length, char* message);  // cvar check answer
void clientMessageM(stQvSv* game, int slot, int length, char* message);  // cvar value answer
void clientMessageP(stQvSv* game, int slot, int length, char* message);  // versions not met
void clientMessageQ(stQvSv* game, int slot, int length, char* message);  // names found
void clientMessageR(stQvSv* game, int slot, int length, char* message);  // name claims
void clientMessageT(stQvSv* game, int slot, int length, char* message);  // deferred violation
void clientMessageU(stQvSv* game, int slot, int length, char* message);  // kick vote
void clientMessageV(stQvSv* game, int slot, int length, char* message);  // player rcon

// Writes the pages that this frame's screenshot announces left due; run
// once the frame's events are handled.
void writeDueScreenshotPages();

// Parks a violation for the per-player chores to raise 10 to 40 s later;
// a slot that already holds one keeps it. Code 0 parks nothing.
void parkViolation(int slot, int32_t code);

#endif
