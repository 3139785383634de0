// Record tables that share one open-addressing hash keyed by
// (table, 32 key bytes): name locks, aliases and statistics.
#ifndef QV_FRAME_KEYED_TABLE_H
#define QV_FRAME_KEYED_TABLE_H

#include <stdint.h>

#define QV_KEY_LEN 32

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

// Frees the descriptors and the hash; the state object's destructor calls it.
void keyedTablesRelease();

#endif
