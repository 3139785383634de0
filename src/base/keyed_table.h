// Record tables that share one open-addressing hash keyed by
// (table, 32 key bytes): name locks, aliases and statistics.
#ifndef QV_BASE_KEYED_TABLE_H
#define QV_BASE_KEYED_TABLE_H

#include <stdint.h>

#define QV_KEY_LEN 32
#define QV_KEYED_TABLES_MAX 254
// A hash slot names a record in its upper 24 bits, so no table may hold more.
#define QV_KEYED_RECORDS_MAX 0xFFFFFF

struct stSvKeyedTableDesc {
    int32_t recSize;
    int32_t keyOffset;
    int32_t keyLen;
    int32_t minCapacity;
    char name[16];
    int32_t count;
    int32_t capacity;
    int32_t live;
    unsigned char* records;  // owned
};

// The table's handle, or -1 (empty or taken name, a record smaller than its
// key, registry full, no memory).
int multiIndexRegister(const char* name, int recSize);
// Stores a copy of the record and indexes it. The result is the record's
// position, or -1 when nothing was stored (all-zero key, no memory, table
// full). A stored record may stay unindexed when the hash cannot take it.
int multiIndexInsert(int handle, const void* record);
// The (skip + 1)-th record of the table whose 32 key bytes equal key, in
// probe order; none when there is none.
void* multiIndexFind(int handle, const void* key, int skip);

// Every record of one key, in the order multiIndexFind counts them, in one
// walk of the key's probe run: a list of a key's records costs one walk,
// not one walk per record. Valid while the tables do not change; a hash
// rebuilt under it ends the walk rather than read freed slots.
class stSvKeyRun {
public:
    stSvKeyRun(int handle, const void* key);
    // The next record of the key; none once the run is over.
    void* next();

private:
    int handle_;
    unsigned char key_[QV_KEY_LEN];
    const uint32_t* hash_;
    uint32_t size_;
    uint32_t slot_;
    uint32_t steps_;
};
// Unindexes the record and marks it deleted (all-zero key); its position
// is reused by a later insert.
void multiIndexDelete(int handle, int recordNumber);
// The record at a position, deleted ones included; none outside the table.
void* multiIndexAt(int handle, int position);
// A key text as it is stored and searched for: zero bytes after the text.
void multiIndexKey(const char* text, unsigned char key[QV_KEY_LEN]);
// Home slot formula before the modulo.
uint32_t multiIndexHash(int handle, const unsigned char* key);
// The home slot of a key in the current hash (which must exist).
uint32_t multiIndexHome(int handle, const unsigned char* key);
// The load test before an insert: 90 % or more of the slots in use.
bool keyedHashNeedsRebuild(uint32_t used, uint32_t size);

// Frees the descriptors and the hash; the state object's destructor calls it.
void keyedTablesRelease();

#endif
