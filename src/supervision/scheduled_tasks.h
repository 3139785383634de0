#ifndef QV_SUPERVISION_SCHEDULED_TASKS_H
#define QV_SUPERVISION_SCHEDULED_TASKS_H

#include <stdint.h>

#include "qv/qvsv.h"

// Runs every due entry of the task list, in passes with a player connected.
void runScheduledTasks(stQvSv* game, int32_t now);

#endif
