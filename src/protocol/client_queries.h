// Player queries and check replies: the client message 'B' after its letter.
#ifndef QV_PROTOCOL_CLIENT_QUERIES_H
#define QV_PROTOCOL_CLIENT_QUERIES_H

#include <stdint.h>

#include "qv/qvsv.h"

// slot 0..63; query begins with the query letter and is NUL-terminated at
// query[length]. The caller does not use the result.
int sv_processClientQuery(stQvSv* game, int slot, int length, char* query);

// Until the queries are answered, the last one handed over is kept, so
// that the hand-over from the message dispatch can be watched.
struct stSvQuerySeen {
    int32_t count;
    int32_t slot;
    int32_t length;
    char text[128];  // cut; NUL-terminated
};
extern stSvQuerySeen lastQuerySeen;

#endif
