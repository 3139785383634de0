#include "updates/master_query.h"

#include "base/clock.h"
#include "base/state.h"

// The query itself waits for the security records: until they are read no
// place holds a usable server, so a due query only moves on to the next place.
void sv_queryMasters(stQvSv*, int32_t now) {
    if (sv.qv_sv_lan == 1) return;
    if (elapsedMs(now, sv.masterQueryMs) <= 1199999) return;
    sv.masterQueryMs = now;
    sv.masterIndex = (sv.masterIndex + 1) % QV_SECURITY_MAX;
}
