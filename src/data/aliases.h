#ifndef QV_DATA_ALIASES_H
#define QV_DATA_ALIASES_H

#include <stdint.h>

#include "qv/qvsv.h"

// A record of the keyed table Alias; the GUID's 32 bytes are the key.
struct stSvAlias {
    char guid[33];
    char alias[33];
    uint8_t changed;
    uint32_t useCount;
    uint32_t unsavedUses;
    uint32_t firstUsed;
    uint32_t lastUsed;
};

void flushAliases(stQvSv* game);
void loadAliases(stQvSv* game);
void flushStats(stQvSv* game);

#endif
