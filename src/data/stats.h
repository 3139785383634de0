#ifndef QV_DATA_STATS_H
#define QV_DATA_STATS_H

#include "qv/qvsv.h"

int sv_processStat(stQvSv* game, int slot, int length, char* text, int flag);

#endif
