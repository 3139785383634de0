// What the chores pass does over time about the names the poll has judged:
// the rename limit, and the grace periods of bad and duplicate names.
#ifndef QV_SUPERVISION_NAME_WARNINGS_H
#define QV_SUPERVISION_NAME_WARNINGS_H

#include <stdint.h>

#include "qv/qvsv.h"

// For a slot in INIT, UPDT or OK: 113 for too many renames; for a bad name
// 112 after four hits, 111 after the entry's grace, else a warning at most
// every 10 s; for a duplicate, on each 30-second tick, 115 after
// qv_sv_dupNameGrace or a warning. A violation does not stop the later rules.
void nameWarnings(stQvSv* game, int slot, int32_t now);

#endif
