/*
 * Notes the arguments of a query call in lastQuerySeen, then passes them on unchanged and returns
 * the real answer.
 */
#include "query_handover.h"

#include <string.h>

#include "qv/qvsv.h"

stSvQuerySeen lastQuerySeen;

// The linker sends every call of sv_processClientQuery here (--wrap).
extern "C" int __real__Z21sv_processClientQueryP6stQvSviiPc(stQvSv* game, int slot, int length, char* query);

extern "C" int __wrap__Z21sv_processClientQueryP6stQvSviiPc(stQvSv* game, int slot, int length, char* query) {
    ++lastQuerySeen.count;
    lastQuerySeen.slot = slot;
    lastQuerySeen.length = length;
    // A negative length copies nothing. A length of 200 copies 127 bytes, while the length field
    // still says 200.
    size_t n = length > 0 ? (size_t)length : 0;
    if (n > sizeof lastQuerySeen.text - 1) n = sizeof lastQuerySeen.text - 1;
    memcpy(lastQuerySeen.text, query, n);
    lastQuerySeen.text[n] = 0;
    return __real__Z21sv_processClientQueryP6stQvSviiPc(game, slot, length, query);
}
