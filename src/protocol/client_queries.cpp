#include "protocol/client_queries.h"

#include <string.h>

stSvQuerySeen lastQuerySeen;

int sv_processClientQuery(stQvSv*, int slot, int length, char* query) {
    ++lastQuerySeen.count;
    lastQuerySeen.slot = slot;
    lastQuerySeen.length = length;
    size_t n = length > 0 ? (size_t)length : 0;
    if (n > sizeof lastQuerySeen.text - 1) n = sizeof lastQuerySeen.text - 1;
    memcpy(lastQuerySeen.text, query, n);
    lastQuerySeen.text[n] = 0;
    return 1;
}
