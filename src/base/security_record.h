// The security records: what each known security server vouches for, and
// the file servers it lists. The same shapes serve the stored records, the
// sets the parser fills and the file-server list.
#ifndef QV_BASE_SECURITY_RECORD_H
#define QV_BASE_SECURITY_RECORD_H

#include <stdint.h>

#define QV_SECURITY_MAX 4
#define QV_MIRRORS_MAX 3
#define QV_FILE_CHECKS_MAX 8

struct stSvVersionEntry {
    int32_t version;
    uint32_t size;       // unpacked module file
    char digestA[33];    // the whole file
    char digestB[33];    // the file without its first byte
};

// Entries below count are valid; the one at count may hold a rejected line.
struct stSvFileCheckTable {
    int32_t count;
    stSvVersionEntry entries[QV_FILE_CHECKS_MAX];
};

// Also the element of the file-server list, which alone keeps listedBy and tries.
struct stSvMirror {
    uint32_t port;
    int32_t listedBy;
    int32_t tries;
    char host[128];
    char address[128];
};

struct stSvSecurity {
    int32_t id;  // above 1: a server that may be queried
    int32_t port;
    int32_t queryCount;
    char host[128];
    char address[128];
    stSvFileCheckTable clientW;
    stSvFileCheckTable clientL;
    stSvFileCheckTable clientM;
    stSvFileCheckTable serverW;
    stSvFileCheckTable serverL;
    stSvFileCheckTable serverM;
    stSvFileCheckTable agentW;
    stSvFileCheckTable agentL;
    stSvFileCheckTable agentM;
    int32_t mirrorCount;
    stSvMirror mirrors[QV_MIRRORS_MAX];
};

#endif
