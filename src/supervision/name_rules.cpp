#include "supervision/name_rules.h"

#include <string.h>

#include "frame/clock.h"
#include "frame/state.h"
#include "frame/text.h"

void nameChangePeriod(int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (s.namePeriodMs == 0 || elapsedMs(now, s.namePeriodMs) > sv.qv_sv_changePeriod * 1000) {
        s.namePeriodMs = now;
        s.nameChanges = 0;
    }
}

// Least form until the name rules arrive: it keeps the reported name (with
// its double quotes made harmless for messages and ban records) and puts a
// slot left in PRE into INIT. It refuses no name, which is safe: nobody is
// removed, as on a server with no name settings or lists.
bool applyNameRules(stQvSv*, int slot, const char* reportedName, bool, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (strcmp(reportedName, s.name) != 0) trf(s.name, sizeof s.name, "%s", reportedName);
    if (s.state == SLOT_PRE) {
        s.state = SLOT_INIT;
        s.stateMs = now;
        s.sessionId = 0;
        s.authCount = 0;
    }
    for (char* p = s.name; *p; ++p)
        if (*p == '"') *p = '_';
    return false;
}
