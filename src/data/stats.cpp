#include "data/stats.h"

int sv_processStat(stQvSv*, int, int, char*, int) { return 1; }
