// The master pattern table (PALI): the records of the last pattern file,
// which the chores send to the players' clients.
#ifndef QV_UPDATES_PATTERN_TABLE_H
#define QV_UPDATES_PATTERN_TABLE_H

#include <stdint.h>

#include "qv/qvsv.h"

// Replaces the table with the valid, distinct records of `text` in file
// order, converts them, acts on the suspension and kick-hold records and
// makes every slot's next pattern message due. The text is unchanged on
// return.
void rebuildPatternTable(stQvSv* game, char* text, int32_t now);

#endif
