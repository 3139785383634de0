/*
 * Parses console commands into task records and keeps them in taskList, the one table that adding,
 * listing, deleting and emptying share. A slot number is the table index plus one. Deleting only
 * marks a record, so the other slots keep their numbers, and the next add takes the first marked
 * place. Messages that print a command get its text from shownTaskCommand, which masks secret
 * values.
 */
#include "admin/tasks.h"

#include <string.h>

#include "admin/settings.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

// A token is followed by a blank, a quote or the end, so a number read from
// its start stops within it; a missing token reads as 0.
int32_t signedToken(const stSvTokens* t, int i) {
    const char* p = tokenAt(t, i);
    while (*p == ' ' || *p == '\t') ++p;
    return readSigned(p);
}

// A deleted place is taken before the table grows; false when it cannot.
bool storeTask(const stSvTask& task) {
    // With slots 2 and 4 deleted, the new task becomes slot 2; the table grows only when no place
    // is marked.
    for (int i = 0; i < taskList.count; ++i) {
        stSvTask* t = tableGet<stSvTask>(taskList, i);
        if (t->deleted != 1) continue;
        *t = task;
        return true;
    }
    return namedTableAppend(taskList, &task) != 0;
}

}  // namespace

// Returns either command itself or buffer, so the result lasts only as long as both do.
const char* shownTaskCommand(const char* command, char* buffer, int size) {
    const char* secret = secretSettingPrefix(command);
    if (!secret) return command;
    trf(buffer, size, "%s *****", secret);
    return buffer;
}

void cmdTask(const stSvCmdArgs& args) {
    stSvTask task;
    // Zeroing also clears deleted, so the stored record counts as live.
    memset(&task, 0, sizeof task);
    task.first = signedToken(args.tokens, 1);
    task.every = signedToken(args.tokens, 2);
    tokenCopy(args.tokens, 3, task.command, sizeof task.command);
    char shown[64];
    // Masked before the checks, because the refusal prints the command too.
    const char* command = shownTaskCommand(task.command, shown, sizeof shown);
    // The sign survives parsing, so a first of -5 is refused here rather than read as 0.
    if (!task.command[0] || task.first < 0) {
        sv_print(args.game, 1, "Invalid parameters: %ld %ld %s", (long)task.first, (long)task.every, command);
        return;
    }
    task.addedMs = args.nowMs;
    if (!storeTask(task)) {
        sv_print(args.game, 1, "Error Adding QV Scheduled Task");
        return;
    }
    sv_print(args.game, 1, "QV Scheduled Task Added: %ld %ld %s", (long)task.first, (long)task.every, command);
}

void cmdTaskList(const stSvCmdArgs& args) {
    sv_print(args.game, QV_LISTING, "QV Scheduled Task List: [slot #] [first] [every] [command]");
    int listed = 0;
    for (int i = 0; i < taskList.count; ++i) {
        const stSvTask* t = tableGet<stSvTask>(taskList, i);
        if (t->deleted) continue;
        char shown[64];
        sv_print(args.game, QV_LISTING, "%d [%ld] [%ld] %s", i + 1, (long)t->first, (long)t->every,
                 shownTaskCommand(t->command, shown, sizeof shown));
        ++listed;
    }
    sv_print(args.game, QV_LISTING, "End of QV Task List (%d Task%s)", listed, listed == 1 ? "" : "s");
}

void cmdTaskDelete(const stSvCmdArgs& args) {
    int n = digitsValue(tokenAt(args.tokens, 1));
    if (n < 1 || n > taskList.count) {
        sv_print(args.game, 1, "Invalid slot # specified: %d", n);
        return;
    }
    stSvTask* t = tableGet<stSvTask>(taskList, n - 1);
    if (t->deleted) {
        sv_print(args.game, 1, "Slot #%d has already been deleted", n);
        return;
    }
    // The record stays in the table and in its count; the list skips it.
    t->deleted = 1;
    sv_print(args.game, 1, "QV Scheduled Task Deleted");
}

void cmdTaskEmpty(const stSvCmdArgs& args) {
    tableClear(taskList);
    sv_print(args.game, 1, "QV Task List has been Emptied");
}
