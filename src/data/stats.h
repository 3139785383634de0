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

int sv_processStat(stQvSv* game, int slot, int length, char* text, int flag);

#endif
