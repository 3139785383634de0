#ifndef QV_DATA_ALIASES_H
#define QV_DATA_ALIASES_H

#include <stdint.h>

#include "base/keyed_table.h"
#include "qv/qvsv.h"

// A record of the keyed table Alias; the GUID's 32 bytes are the key, so
// the case of a GUID counts here.
struct stSvAlias {
    char guid[33];
    char alias[33];
    uint8_t changed;
    uint32_t useCount;
    uint32_t unsavedUses;
    uint32_t firstUsed;
    uint32_t lastUsed;
};

// Appends the records with unsaved uses to the alias journal.
void flushAliases(stQvSv* game);
// Rebuilds the use counts and times from the alias journal.
void loadAliases(stQvSv* game);
// The most-used alias of the player in a slot, in a copy that lasts until
// the next call; none when aliases are off or nothing is known.
char* sv_seekAlias1(int slot);
// The alias records of the player in a slot, in probe order (stSvAlias);
// an empty run for a slot out of range.
stSvKeyRun slotAliases(int slot);

#endif
