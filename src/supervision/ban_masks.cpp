#include "supervision/ban_masks.h"

// Does nothing yet: no command enters ban masks, so the ban list holds none
// and no connecting player can match one.
bool banMaskKick(stQvSv*, int, const char*) { return false; }
