#include "supervision/scheduled_tasks.h"

#include <string.h>

#include "admin/tasks.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

// Elapsed times are told only below 2^31 ms (about 24.8 days); a longer
// wait is held at the longest the clock can measure instead of wrapping
// into a negative one that would make the task due at once.
int32_t waitMs(int32_t seconds) {
    int64_t ms = (int64_t)seconds * 1000;
    return ms > INT32_MAX ? INT32_MAX : (int32_t)ms;
}

bool isDue(const stSvTask& t, int32_t now) {
    if (t.lastRunMs == 0) return elapsedMs(now, t.addedMs) >= waitMs(t.first);
    return t.every > 0 && elapsedMs(now, t.lastRunMs) >= waitMs(t.every);
}

}  // namespace

void runScheduledTasks(stQvSv* game, int32_t now) {
    // 0 marks a task that never ran, so no run may be stamped with it.
    if (now == 0) return;
    for (int i = 0; i < taskList.count; ++i) {
        stSvTask* t = tableGet<stSvTask>(taskList, i);
        if (t->deleted || !isDue(*t, now)) continue;
        t->lastRunMs = now;
        sv.taskRunMs = now;
        // The engine may run the line before it returns and change the list.
        char command[sizeof t->command];
        trf(command, sizeof command, "%s", t->command);
        char shown[64];
        sv_print(game, 1, "Running QV Scheduled Task (slot #%d) %s", i + 1,
                 shownTaskCommand(command, shown, sizeof shown));
        if (game->callEngine) game->callEngine("Cmd_Exec", command);
    }
}
