#include "supervision/pattern_requests.h"

// Does nothing yet: no player query can ask for a pattern file, so none is
// ever pending.
void pendingPatternRequest(stQvSv*) {}

// Does nothing yet: with no security server known there is nobody to ask.
void patternPolls(stQvSv*, int32_t) {}
