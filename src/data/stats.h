#ifndef QV_DATA_STATS_H
#define QV_DATA_STATS_H

#include <stdint.h>

#include "qv/qvsv.h"

// A record of the keyed tables PersStat and NewStat; the GUID's 32 bytes are the key.
struct stSvStat {
    char guid[33];
    char stat[987];
    uint32_t seconds;
    uint32_t age;
};

// The game's statistics lines and the module's own NEWLOG requests; always 1.
int sv_processStat(stQvSv* game, int slot, int length, char* text, int flag);
// The stat journal's flush: no statistics are kept, so it only reports.
void flushStats(stQvSv* game);

#endif
