// What the client messages hand to the query dispatch, watched from the
// test side: the unit tests link the dispatch under a wrapper that keeps
// the last query before the real one answers it.
#ifndef QV_TEST_QUERY_HANDOVER_H
#define QV_TEST_QUERY_HANDOVER_H

#include <stdint.h>

struct stSvQuerySeen {
    int32_t count;
    int32_t slot;
    int32_t length;
    char text[128];  // cut; NUL-terminated
};
extern stSvQuerySeen lastQuerySeen;

#endif
