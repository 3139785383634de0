// Console completion of partial command and setting names.
#ifndef QV_ADMIN_COMPLETION_H
#define QV_ADMIN_COMPLETION_H

#include "qv/qvsv.h"

enum { COMPLETE_COUNT = 0, COMPLETE_IN_PLACE = 1, COMPLETE_LIST = 2 };

// `text` is the game's buffer of `size` bytes; a size of 0 or less means
// the room the game promises for the longest name and a blank. Returns the
// number of names that fit (mode 1: 1 when it completed, else 0).
int completeCommand(stQvSv* game, char* text, int mode, int size);

// The game's request: complete one fitting name in place, or list several.
void completeOnConsole(stQvSv* game, char* text, int size);

#endif
