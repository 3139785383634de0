/*
 * Adds, lists and deletes scheduled tasks through console commands, then calls runScheduledTasks
 * with chosen clock readings and looks at which commands reached the engine as Cmd_Exec. The tasks
 * live in the global taskList, where a deleted one keeps its place, marked, until a later task
 * takes it over. A task's wait is counted from addedMs until it has run once, and from lastRunMs
 * afterwards. The waits are given in seconds and the clock in milliseconds.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "admin_command_fixture.h"
#include "base/clock.h"
#include "base/tables.h"
#include "supervision/scheduled_tasks.h"

namespace {

using Lines = std::vector<std::string>;

class Tasks : public AdminCommandTest {
protected:
    // Slot numbers in commands and messages start at 1, table indexes at 0. The reference leads
    // into the table's storage, so fetch it again after an append, which may move the table.
    const stSvTask& task(int number) { return *tableGet<stSvTask>(taskList, number - 1); }
    // The engine records other calls as well, so they are filtered out and the order is kept.
    std::vector<std::string> execs() const {
        std::vector<std::string> out;
        for (const auto& c : engine.calls)
            if (c.name == "Cmd_Exec") out.push_back(c.argument);
        return out;
    }
};

TEST_F(Tasks, AddListDeleteReuseAndEmpty) {
    EXPECT_EQ(runLine("QV_SV_TASK 600 3600 \"say hello all\""), "QV Scheduled Task Added: 600 3600 say hello all");
    EXPECT_EQ(runLine("qv_sv_task 0 0 qv_sv_Ver"), "QV Scheduled Task Added: 0 0 qv_sv_Ver");
    EXPECT_EQ(runLine("QV_SV_TASK 5 -1 \"map next\""), "QV Scheduled Task Added: 5 -1 map next");
    EXPECT_EQ(task(1).addedMs, localClockMs());
    // A lastRunMs of 0 stands for a task that has not run yet.
    EXPECT_EQ(task(1).lastRunMs, 0);

    EXPECT_EQ(runLine("QV_SV_TASKDEL 2"), "QV Scheduled Task Deleted");
    // The number is still within the list, so the answer differs from the one for an invalid slot.
    // Later tasks keep their numbers, as the listing below shows with 1 and 3.
    EXPECT_EQ(runLine("QV_SV_TASKDEL 2"), "Slot #2 has already been deleted");
    EXPECT_EQ(run("QV_SV_TLIST"), (Lines{"QV Scheduled Task List: [slot #] [first] [every] [command]",
                                         "1 [600] [3600] say hello all", "3 [5] [-1] map next",
                                         "End of QV Task List (2 Tasks)"}));

    // The deleted place is the next task's; the list does not grow.
    testctl::advanceMs(7000);
    EXPECT_EQ(runLine("QV_SV_TASK 1 1 status"), "QV Scheduled Task Added: 1 1 status");
    EXPECT_EQ(taskList.count, 3);
    // The clock has moved by 7000 ms, so this fails if the reused place keeps the old task's
    // stamp.
    EXPECT_EQ(task(2).addedMs, localClockMs());
    EXPECT_EQ(task(2).deleted, 0);
    EXPECT_EQ(run("QV_SV_TLIST"),
              (Lines{"QV Scheduled Task List: [slot #] [first] [every] [command]", "1 [600] [3600] say hello all",
                     "2 [1] [1] status", "3 [5] [-1] map next", "End of QV Task List (3 Tasks)"}));

    EXPECT_EQ(runLine("QV_SV_TASKEMPTY"), "QV Task List has been Emptied");
    EXPECT_EQ(run("QV_SV_TLIST"),
              (Lines{"QV Scheduled Task List: [slot #] [first] [every] [command]", "End of QV Task List (0 Tasks)"}));
    // Emptying drops the places themselves, so numbering starts at 1 again.
    EXPECT_EQ(runLine("QV_SV_TASK 9 0 kick"), "QV Scheduled Task Added: 9 0 kick");
    EXPECT_EQ(run("QV_SV_TLIST")[1], "1 [9] [0] kick");
    EXPECT_EQ(run("QV_SV_TLIST")[2], "End of QV Task List (1 Task)");
}

TEST_F(Tasks, DeleteTakesOnlyANumberOfAPlace) {
    run("QV_SV_TASK 1 0 a");
    run("QV_SV_TASK 1 0 b");
    // The rows share the two tasks above and depend on their order: the refused ones come first,
    // then -2 deletes the second task and 1x the first.
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"QV_SV_TASKDEL", "Invalid slot # specified: 0"},
        {"QV_SV_TASKDEL 0", "Invalid slot # specified: 0"},
        {"QV_SV_TASKDEL 3", "Invalid slot # specified: 3"},
        {"QV_SV_TASKDEL two", "Invalid slot # specified: 0"},
        {"QV_SV_TASKDEL -2", "QV Scheduled Task Deleted"},  // '-' is skipped
        {"QV_SV_TASKDEL 1x", "QV Scheduled Task Deleted"},
    };
    for (const auto& c : cases) EXPECT_EQ(runLine(c.line), c.answer) << c.line;
    EXPECT_EQ(task(1).deleted, 1);
    EXPECT_EQ(task(2).deleted, 1);
}

TEST_F(Tasks, ArgumentsAreReadAsTheCommandProcessorCutsThem) {
    const std::string longCommand(300, 'x');
    // The command is a single argument, so without quotes only its first word is kept. Numbers
    // skip leading blanks, stop at the first character that is not a digit and stay within an int,
    // so 3s is 3. A negative first wait is refused, but a negative repeat is accepted. Commands
    // are cut at 255 characters.
    const struct {
        std::string line;
        std::string answer;
    } cases[] = {
        {"QV_SV_TASK 10 20 say hello world", "QV Scheduled Task Added: 10 20 say"},
        {"QV_SV_TASK +10 -20 \"say hello world\"", "QV Scheduled Task Added: 10 -20 say hello world"},
        {"QV_SV_TASK \" 7\" 3s \"x\"", "QV Scheduled Task Added: 7 3 x"},
        {"QV_SV_TASK later 20 say", "QV Scheduled Task Added: 0 20 say"},
        {"QV_SV_TASK 99999999999 1 say", "QV Scheduled Task Added: 2147483647 1 say"},
        {"QV_SV_TASK 0 0 say // a comment", "QV Scheduled Task Added: 0 0 say"},
        {"QV_SV_TASK -1 0 say", "Invalid parameters: -1 0 say"},
        {"QV_SV_TASK 5 5", "Invalid parameters: 5 5 "},
        {"QV_SV_TASK 5 5 \"\"", "Invalid parameters: 5 5 "},
        {"QV_SV_TASK", "Invalid parameters: 0 0 "},
        {"QV_SV_TASK 1 1 " + longCommand, "QV Scheduled Task Added: 1 1 " + longCommand.substr(0, 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(runLine(c.line), c.answer) << c.line;
    // Seven of the eleven rows add a task, and the refused ones leave no place behind.
    EXPECT_EQ(taskList.count, 7);
}

TEST_F(Tasks, SecretSettingsStayOutOfTheMessages) {
    // The value is masked in each message that shows the task: when it is added, listed and run.
    EXPECT_EQ(runLine("QV_SV_TASK 0 0 \"qv_sv_httpKey n3w-k3y\""), "QV Scheduled Task Added: 0 0 qv_sv_httpKey *****");
    EXPECT_EQ(run("QV_SV_TLIST")[1], "1 [0] [0] qv_sv_httpKey *****");
    engine.console.clear();
    runScheduledTasks(game, localClockMs());
    EXPECT_EQ(engine.console, Lines{"Running QV Scheduled Task (slot #1) qv_sv_httpKey *****"});
    EXPECT_EQ(execs(), Lines{"qv_sv_httpKey n3w-k3y"}) << "the engine still gets the command itself";
}

TEST_F(Tasks, AListThatCannotGrowAddsNothing) {
    run("QV_SV_TASK 1 0 a");
    run("QV_SV_TASK 1 0 b");
    run("QV_SV_TASK 1 0 c");
    run("QV_SV_TASK 1 0 d");
    // Four tasks fill the table's first capacity, so a fifth needs an allocation, which now fails.
    tableAllocator = failingAllocation;
    EXPECT_EQ(runLine("QV_SV_TASK 1 0 e"), "Error Adding QV Scheduled Task");
    EXPECT_EQ(taskList.count, 4);
    run("QV_SV_TASKDEL 3");
    EXPECT_EQ(runLine("QV_SV_TASK 1 0 e"), "QV Scheduled Task Added: 1 0 e") << "a free place needs no growth";
}

// When a task is due, for every kind of task and distance in time.
TEST_F(Tasks, DueTimesFollowTheClockRules) {
    // Any nonzero reading would do, but 0 would make a finished task look as if it had never run.
    const int32_t t0 = 500000000;
    // Thirty days are 2592000000 ms, more than an int32_t holds; wrapped, the wait would be
    // negative and the task due at once. Such waits end at INT32_MAX ms instead, a little under 25
    // days. A clock that has stepped back counts as no time passed, which is enough for a first
    // wait of 0.
    const struct {
        const char* what;
        int32_t first, every, lastRunMs;
        int64_t after;  // ms from addedMs (or from lastRunMs once run) to now
        bool runs;
    } cases[] = {
        {"first 0 at once", 0, 0, 0, 0, true},
        {"first 10 just early", 10, 0, 0, 9999, false},
        {"first 10 on time", 10, 0, 0, 10000, true},
        {"a step back of the clock is no time", 0, 0, 0, -4000, true},
        {"once ran, every 0 never again", 10, 0, t0, 3600000, false},
        {"once ran, negative every never again", 10, -5, t0, 3600000, false},
        {"every 3 just early", 10, 3, t0, 2999, false},
        {"every 3 on time", 10, 3, t0, 3000, true},
        {"30 days ahead is not now", 2592000, 0, 0, 1000, false},
        {"30 days ahead, a day later", 2592000, 0, 0, 86400000, false},
        {"30 days ahead, below the longest measurable wait", 2592000, 0, 0, INT32_MAX - 1, false},
        {"30 days ahead waits the longest measurable time", 2592000, 0, 0, INT32_MAX, true},
        {"the largest first", INT32_MAX, 0, 0, 1000, false},
        {"every 30 days is not every pass", 0, 2592000, t0, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tableClear(taskList);
        stSvTask t;
        memset(&t, 0, sizeof t);
        t.first = c.first;
        t.every = c.every;
        // Added 1000 seconds before the last run, so counting from the wrong stamp shows: the case
        // of 2999 ms would measure 1002999 ms and run.
        t.addedMs = t0 - 1000000;
        t.lastRunMs = c.lastRunMs;
        trf(t.command, sizeof t.command, "%s", "cmd");
        ASSERT_GT(namedTableAppend(taskList, &t), 0);
        int32_t from = c.lastRunMs ? c.lastRunMs : t.addedMs;
        // The sum is made unsigned because it can pass INT32_MAX: 499000000 + 2147483647 wraps to
        // -1648483649, as a running millisecond clock would.
        int32_t now = (int32_t)((uint32_t)from + (uint32_t)c.after);
        engine.calls.clear();
        runScheduledTasks(game, now);
        EXPECT_EQ(execs().size(), c.runs ? 1u : 0u);
        // A task that is not due keeps its old stamp, so its wait goes on from there.
        EXPECT_EQ(task(1).lastRunMs, c.runs ? now : c.lastRunMs);
    }
}

TEST_F(Tasks, DueTasksRunInListOrderOncePerPass) {
    run("QV_SV_TASK 0 0 first");
    run("QV_SV_TASK 0 1 second");
    run("QV_SV_TASK 0 0 third");
    run("QV_SV_TASK 5 0 later");
    run("QV_SV_TASKDEL 3");
    int32_t now = localClockMs();
    engine.clearRecords();
    runScheduledTasks(game, now);
    EXPECT_EQ(engine.console, (Lines{"Running QV Scheduled Task (slot #1) first",
                                     "Running QV Scheduled Task (slot #2) second"}));
    EXPECT_EQ(execs(), (Lines{"first", "second"}));
    EXPECT_EQ(sv.taskRunMs, now);
    EXPECT_EQ(task(1).lastRunMs, now);
    EXPECT_EQ(task(3).lastRunMs, 0) << "a deleted task never runs";

    // The next run counts from the last one, and a one-shot stays listed.
    engine.clearRecords();
    // One millisecond short of the second task's repeat of one second.
    runScheduledTasks(game, now + 999);
    EXPECT_TRUE(execs().empty());
    // By now the second task has missed several turns, yet it runs just once in the pass.
    runScheduledTasks(game, now + 5000);
    EXPECT_EQ(execs(), (Lines{"second", "later"}));
    EXPECT_EQ(sv.taskRunMs, now + 5000);
    // A heading, three tasks and the closing line; the deleted task is not shown.
    EXPECT_EQ(run("QV_SV_TLIST").size(), 5u);
}

TEST_F(Tasks, NoTaskRunsAtAClockReadingOfZero) {
    run("QV_SV_TASK 0 0 say");
    // The task is long overdue, so only the clock reading of 0 can hold it back. Storing 0 as its
    // last run would mark it as never run.
    tableGet<stSvTask>(taskList, 0)->addedMs = -10000;
    engine.clearRecords();
    runScheduledTasks(game, 0);
    EXPECT_TRUE(execs().empty());
    EXPECT_EQ(task(1).lastRunMs, 0);
    runScheduledTasks(game, 1);
    EXPECT_EQ(execs(), Lines{"say"});
}

TEST_F(Tasks, AnEngineThatChangesTheListWhileRunningATask) {
    run("QV_SV_TASK 0 0 grow");
    run("QV_SV_TASK 0 0 after");
    // An engine that runs module commands at once, inside Cmd_Exec.
    engine.onCall = [this](const qvhost::EngineCall& c) {
        if (c.name != "Cmd_Exec" || c.argument != "grow") return;
        for (int i = 0; i < 20; ++i) run("QV_SV_TASK 60 0 \"added by the engine\"");
    };
    engine.clearRecords();
    runScheduledTasks(game, localClockMs());
    // The second task still gets its turn, while the added ones wait for their 60 seconds.
    EXPECT_EQ(execs(), (Lines{"grow", "after"}));
    EXPECT_EQ(taskList.count, 22);
}

}  // namespace
