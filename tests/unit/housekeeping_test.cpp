/*
 * Drives sv_generalHousekeeping pass by pass and reads the effects from sv, the engine's records
 * and the process table. Time comes from the interposed clock, which the tests move by hand, so
 * limits can be tried to the millisecond. The children are real processes, left unreaped for a
 * pass to collect, because collecting is judged by what waitpid says. Loops over several cases
 * call freshState() and then set sv.enabled again, since a pass does nothing without it.
 */
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "supervision/child_processes.h"
#include "supervision/housekeeping.h"
#include "supervision_fixture.h"

namespace {

// A child that has already exited and waits, unreaped, to be collected.
pid_t finishedChild() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    siginfo_t info;
    memset(&info, 0, sizeof info);
    // This blocks until the child has ended, and WNOWAIT keeps its exit status in the system, so
    // the code under test still has something to reap.
    waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT);
    return pid;
}

// A child that runs until its pipe is closed.
struct RunningChild {
    RunningChild() {
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            // The child has to give up its own copy of the write end, or read() would never report
            // the end of the pipe and the child would not exit.
            close(fds[1]);
            char c;
            while (read(fds[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(fds[0]);
    }
    // Closing the write end makes the child's read() return 0 and the child exit; as in
    // finishedChild(), it is left to be reaped.
    void finish() {
        close(fds[1]);
        siginfo_t info;
        memset(&info, 0, sizeof info);
        waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT);
    }
    int fds[2] = {-1, -1};
    pid_t pid = -1;
};

// waitpid answers ECHILD once the process has been reaped. For a finished child that nobody has
// reaped, this call reaps it itself and gives false, so a second call would give true.
bool collected(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

class Housekeeping : public SupervisionTest {
protected:
    // Makes the first half of a pass take `ms` of the interposed clock.
    void firstHalfTakes(long ms) {
        engine.onQuery = [ms](int op, const char*) {
            if (op == QV_Q_SLOTCOUNT) testctl::advanceMs(ms);
        };
    }
};

TEST_F(Housekeeping, ADisabledModuleRunsNoPass) {
    sv.enabled = 0;
    int queries = 0;
    engine.onQuery = [&](int, const char*) { ++queries; };
    EXPECT_EQ(sv_generalHousekeeping(game), 0);
    EXPECT_EQ(sv.housekeepingPasses, 0);
    EXPECT_EQ(queries, 0);
}

TEST_F(Housekeeping, EachPassSeedsTheRandomGeneratorWithItsTime) {
    testctl::advanceMs(1234);
    EXPECT_EQ(sv_generalHousekeeping(game), 1);
    EXPECT_EQ(sv.housekeepingPasses, 1);
    EXPECT_EQ(testctl::srandSeed(), (unsigned)localClockMs());
}

TEST_F(Housekeeping, GameVersionIsAskedOnceOnTheSecondPass) {
    struct Case {
        const char* answer;
        const char* line;
    } cases[] = {{"1.32b linux-i386", "Game Version [1.32b linux-i386]"}, {"", "Game Version [unknown]"}};
    for (const Case& c : cases) {
        freshState();
        sv.enabled = 1;
        engine.clearRecords();
        engine.setCvar("version", c.answer);
        std::vector<int> asked;
        // Each pass pushes its own counter and the hook raises the last one, so the expected {0,
        // 1, 0, 0} shows that even an empty answer is not asked for again.
        engine.onQuery = [&](int op, const char* buffer) {
            if (op == QV_Q_CVAR && strcmp(buffer, "version") == 0) asked.back()++;
        };
        for (int pass = 0; pass < 4; ++pass) {
            asked.push_back(0);
            sv_generalHousekeeping(game);
        }
        EXPECT_EQ(asked, (std::vector<int>{0, 1, 0, 0})) << c.answer;
        EXPECT_EQ(countLines("Game Version ["), 1);
        EXPECT_TRUE(engine.consoleHas(c.line)) << c.line;
    }
}

TEST_F(Housekeeping, AFirstHalfOverItsBudgetLeavesTheSecondHalfForLater) {
    struct Case {
        long firstHalfMs;
        // playerSeen serves as the mark of the second half: it is set when the first half took 39
        // ms and not when it took 40.
        int playerSeen;
    } cases[] = {{0, 1}, {39, 1}, {40, 0}, {500, 0}};
    for (const Case& c : cases) {
        freshState();
        sv.enabled = 1;
        connect(0, "P", "", "1.1.1.1:1");
        firstHalfTakes(c.firstHalfMs);
        pid_t child = finishedChild();
        ASSERT_TRUE(registerChild(child));
        sv_generalHousekeeping(game);
        EXPECT_EQ(sv.playerSeen, c.playerSeen) << c.firstHalfMs << " ms";
        EXPECT_EQ(sv.playersConnected, 1) << "the poll belongs to the first half";
        EXPECT_TRUE(collected(child)) << "finished children are collected in either case";
    }
}

TEST_F(Housekeeping, UpdateChecksWaitForAPlayerAndTheirIntervals) {
    sv.startMs = localClockMs();
    // Twenty seconds are past the start-up wait of ten, so only the missing player holds the check
    // back.
    testctl::advanceMs(20000);
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.playerSeen, 0) << "nobody connected";
    EXPECT_EQ(sv.updateCheckMs, 0);

    connect(0, "P", "", "1.1.1.1:1");
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.playerSeen, 1);
    EXPECT_EQ(sv.updateCheckMs, 0) << "the pass that first sees a player checks nothing";

    testctl::advanceMs(100);
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.updateCheckMs, localClockMs());

    int32_t checked = sv.updateCheckMs;
    testctl::advanceMs(299999);
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.updateCheckMs, checked) << "299,999 ms is not yet more than 299,999 ms";
    testctl::advanceMs(1);
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.updateCheckMs, localClockMs());

    engine.disconnect(0);
    testctl::advanceMs(300000);
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.updateCheckMs, localClockMs()) << "once a player was seen the checks go on without one";
}

TEST_F(Housekeeping, NoUpdateCheckInTheModulesFirstTenSeconds) {
    // Set by hand so that only the start-up wait is in play; the check is held back at 9999 ms and
    // made at exactly 10,000.
    sv.playerSeen = 1;
    sv.startMs = localClockMs();
    testctl::advanceMs(9999);
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.updateCheckMs, 0);
    testctl::advanceMs(1);
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.updateCheckMs, localClockMs());
}

TEST_F(Housekeeping, UpdateCheckNotesWhetherTypeBPatternsAreListed) {
    struct Case {
        std::string types;
        int available;
    } cases[] = {{"", 0}, {"QsS", 0}, {"b", 1}, {"QB", 1}, {"qqqbq", 1}};
    for (const Case& c : cases) {
        freshState();
        sv.enabled = 1;
        sv.playerSeen = 1;
        // Starting from the opposite value makes a pass that never writes the flag fail the test.
        sv.bPatternsAvailable = 1 - c.available;
        for (char t : c.types) {
            stSvPattern p;
            memset(&p, 0, sizeof p);
            p.number = 1;
            p.type = t;
            ASSERT_GT(namedTableAppend(patternList, &p), 0);
        }
        testctl::advanceMs(3600000);
        sv_generalHousekeeping(game);
        EXPECT_EQ(sv.bPatternsAvailable, c.available) << c.types;
    }
}

TEST_F(Housekeeping, APendingRestartStopsThePassOnceAPlayerWasSeen) {
    struct Case {
        int playerSeen;
        bool childCollected;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        freshState();
        sv.enabled = 1;
        engine.clearRecords();
        // With 0 here the pass goes on to the children despite the pending restart, although a
        // player connects in that same pass.
        sv.playerSeen = c.playerSeen;
        game->restartPending = 1;
        connect(0, "P", "", "1.1.1.1:1");
        pid_t child = finishedChild();
        ASSERT_TRUE(registerChild(child));
        EXPECT_EQ(sv_generalHousekeeping(game), 1);
        EXPECT_TRUE(engine.consoleHas("New Connection (slot #1) 1.1.1.1:1 P")) << "the first half still runs";
        EXPECT_EQ(collected(child), c.childCollected) << "playerSeen " << c.playerSeen;
        EXPECT_EQ(sv.childCount, c.childCollected ? 0 : 1);
        if (!c.childCollected) {
            game->restartPending = 0;
            sv_generalHousekeeping(game);
            EXPECT_TRUE(collected(child));
        }
    }
    game->restartPending = 0;
}

TEST_F(Housekeeping, ReapsOnlyTheModulesOwnChildren) {
    pid_t ours = finishedChild();
    pid_t games = finishedChild();
    ASSERT_TRUE(registerChild(ours));
    // Collecting must not depend on the command still being set, or a child started earlier would
    // stay unreaped.
    sv.qv_sv_SsCmd[0] = 0;  // emptied after the child was started
    sv_generalHousekeeping(game);
    EXPECT_TRUE(collected(ours));
    // Getting the pid back proves that the child was still unreaped, and reaps it now.
    EXPECT_EQ(waitpid(games, nullptr, WNOHANG), games) << "the game's child is left for the game";
    EXPECT_EQ(sv.childCount, 0);
}

TEST_F(Housekeeping, NeverWaitsForARunningChild) {
    RunningChild running;
    ASSERT_GT(running.pid, 0);
    ASSERT_TRUE(registerChild(running.pid));
    // The child ends only when finish() closes the pipe, so a pass that waited for it would hang
    // here.
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.childCount, 1);
    running.finish();
    sv_generalHousekeeping(game);
    EXPECT_EQ(sv.childCount, 0);
    EXPECT_TRUE(collected(running.pid));
}

TEST_F(Housekeeping, AFullChildTableFreesItsFinishedEntries) {
    RunningChild running;
    ASSERT_GT(running.pid, 0);
    for (int i = 0; i < QV_CHILDREN_MAX; ++i) ASSERT_TRUE(registerChild(running.pid));
    EXPECT_FALSE(registerChild(running.pid));
    EXPECT_FALSE(childSlotAvailable());
    running.finish();
    // Asking for a slot reaps the finished child through one entry; the others then name a process
    // that is no longer a child and are dropped as well.
    EXPECT_TRUE(childSlotAvailable());
    EXPECT_EQ(sv.childCount, 0) << "an entry the system no longer knows as our child is dropped";
    // waitpid takes 0 as any child of the process group, so such an entry could collect the game's
    // children.
    EXPECT_FALSE(registerChild(0));
}

}  // namespace
