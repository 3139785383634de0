#include "supervision/chores.h"

// Does nothing yet: players are watched but nothing is asked of their
// clients, so no timer can fire a kick.
void sv_doClientRelatedChores(stQvSv*, int32_t) {}
