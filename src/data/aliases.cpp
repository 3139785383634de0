#include "data/aliases.h"

// Nothing records aliases or statistics yet, so there is never a changed
// record to write or a file to read.
void flushAliases(stQvSv*) {}
void loadAliases(stQvSv*) {}
void flushStats(stQvSv*) {}
