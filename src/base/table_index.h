// Hashes kept beside the power and rcon lists, so that finding the entry of
// a GUID or a command does not walk the list: start-up reads a journal of
// any length, one look-up per line.
#ifndef QV_BASE_TABLE_INDEX_H
#define QV_BASE_TABLE_INDEX_H

#include <stdint.h>

#include "base/tables.h"

// The first element of `table` whose key text equals a given text. The
// table's elements never move and never leave it, so the index follows the
// table by taking in the elements appended since its last use; a table that
// shrank, or whose last indexed element is not the one indexed (freed and
// filled again), is indexed afresh.
struct stSvTableIndex {
    const stSvTable* table;
    int32_t keyOffset;
    int32_t keySize;  // the key field's size; the key is a text within it
    bool noCase;
    uint32_t* slots;  // element position + 1; 0 = empty
    uint32_t size;    // a power of two, or 0 while there is no hash
    int32_t indexed;  // positions 0 .. indexed - 1 are in the hash
    uint32_t lastKey;  // the key hash of position indexed - 1
};

// The position of the first element whose key equals `key`, or -1. Without
// memory for the hash it walks the table instead.
int tableIndexFind(stSvTableIndex& x, const char* key);
void tableIndexRelease(stSvTableIndex& x);

// POWR by GUID, without case; RCON by command, exactly.
int powerListFind(const char* guid);
int rconListFind(const char* command);

#endif
