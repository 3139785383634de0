// The scheduled-task list: console commands that the housekeeping pass runs
// later or repeatedly, added, listed, deleted and emptied from the console.
#ifndef QV_ADMIN_TASKS_H
#define QV_ADMIN_TASKS_H

#include "admin/command_table.h"

// QV_SV_TASK first every "command"
void cmdTask(const stSvCmdArgs& args);
void cmdTaskList(const stSvCmdArgs& args);
void cmdTaskDelete(const stSvCmdArgs& args);
void cmdTaskEmpty(const stSvCmdArgs& args);

// The command as messages show it: a secret setting's value stays out of
// the console and the logs.
const char* shownTaskCommand(const char* command, char* buffer, int size);

#endif
