#include "supervision/scheduled_tasks.h"

// Does nothing yet: no command adds tasks, so the task list stays empty.
void runScheduledTasks(stQvSv*, int32_t) {}
