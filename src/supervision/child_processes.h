// The processes the module starts itself (the screenshot command), and the
// collection of those that have finished. The game's own children are never
// touched: only pids entered here are waited for.
#ifndef QV_SUPERVISION_CHILD_PROCESSES_H
#define QV_SUPERVISION_CHILD_PROCESSES_H

#include <sys/types.h>

// False when the table is full even after collecting the finished ones; the
// caller should then not start the process, or it could never be collected.
bool childSlotAvailable();
// Enters a started child; false (nothing entered) when the table is full.
bool registerChild(pid_t pid);
// Collects every entered child that has finished, without waiting for a
// running one; returns how many were collected.
int reapChildren();

#endif
