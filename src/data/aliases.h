#ifndef QV_DATA_ALIASES_H
#define QV_DATA_ALIASES_H

#include "qv/qvsv.h"

void flushAliases(stQvSv* game);
void loadAliases(stQvSv* game);
void flushStats(stQvSv* game);

#endif
