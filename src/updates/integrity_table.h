// The integrity-check table (INTG): loaded from qvsvi.db at start-up and
// replaced, in memory only, by integrity files from the security servers.
#ifndef QV_UPDATES_INTEGRITY_TABLE_H
#define QV_UPDATES_INTEGRITY_TABLE_H

#include "qv/qvsv.h"

// Replaces the table with the valid records of `text`, in file order,
// silently. The text is unchanged on return.
void rebuildIntegrityTable(char* text);

// Reads qvsvi.db into the table and lists what it holds.
void loadIntegrityDb(stQvSv* game);

#endif
