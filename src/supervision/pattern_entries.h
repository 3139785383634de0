// Hands the master pattern list to a ready client in 'S' texts, one
// cycle every 720 s.
#ifndef QV_SUPERVISION_PATTERN_ENTRIES_H
#define QV_SUPERVISION_PATTERN_ENTRIES_H

#include <stdint.h>

#include "qv/qvsv.h"

void patternEntries(stQvSv* game, int slot, int32_t now);

#endif
