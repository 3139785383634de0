#include "supervision/pulse_checks.h"

// Does nothing yet: no MD5-tool query is sent, so none goes unanswered.
bool md5ToolStep(stQvSv*, int, int32_t) { return false; }

// Does nothing yet: the score text stays empty, so scores read 0.
void scoreTextRefresh(stQvSv*, int) {}

// Does nothing yet: no pattern entry is handed to the clients.
bool patternSteps(stQvSv*, int, int32_t) { return false; }
