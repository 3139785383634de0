/*
 * Drives the server's session log through its rotation, its numbering and the matching redirect of
 * the game's own log. Most tests send the console command QV_SV_NEWLOG, and a few call
 * sv_processStat, openNewServerLog or redirectGameLog directly. They then compare three things:
 * the paths and numbers kept in sv, the files below the test's temporary folder, and the engine
 * calls recorded by the fake engine. Each test begins with log 1 already open and 2 as the next
 * number, so the first rotation leads to 00000002.log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "admin_command_fixture.h"
#include "base/clock.h"
#include "base/print.h"
#include "data/session_log.h"
#include "data/stats.h"

namespace {

using Lines = std::vector<std::string>;

class SessionLog : public AdminCommandTest {
protected:
    // Folders are made parent first, because mkdir creates a single level per call. The records
    // are cleared last, so a test sees none of the console lines or cvar sets caused by the
    // set-up.
    void SetUp() override {
        AdminCommandTest::SetUp();
        mkdir((dir + "/svlogs").c_str(), 0700);
        gameHome = dir + "/game";
        mkdir(gameHome.c_str(), 0700);
        mkdir((gameHome + "/main").c_str(), 0700);
        mkdir((gameHome + "/main/logs").c_str(), 0700);
        engine.setCvar("fs_homepath", gameHome);
        engine.setCvar("g_log", "games.log");
        openNewServerLog(game);  // as the start-up does
        engine.clearRecords();
    }
    std::string logPath(int n) {
        char name[32];
        snprintf(name, sizeof name, "svlogs/%08d.log", n);
        return dir + "/" + name;
    }
    // The texts of a log file's lines, without their time stamps.
    Lines logTexts(const std::string& path) {
        Lines out;
        std::string all = readFile(path), line;
        size_t at = 0, end;
        // A line counts only once its \r\n is there, so an unfinished tail is left out. The first
        // 22 characters are taken as the time stamp; a line of 22 characters or fewer is returned
        // whole.
        while ((end = all.find("\r\n", at)) != std::string::npos) {
            line = all.substr(at, end - at);
            out.push_back(line.size() > 22 ? line.substr(22) : line);
            at = end + 2;
        }
        return out;
    }
    // Works on a copy because sv_processStat takes a writable buffer. Comparing the copy
    // afterwards proves that the word was not lowered or cut in place. A flag of 1 asks for a
    // rotation, 0 for the redirect alone.
    int stat(const char* text, int flag = 1) {
        std::string copy = text;
        int r = sv_processStat(game, -1, (int)copy.size(), &copy[0], flag);
        EXPECT_EQ(copy, text) << "the caller's text is lent, not changed";
        return r;
    }
    std::string gameHome;
};

TEST_F(SessionLog, NewLogStartsTheNextFile) {
    ASSERT_EQ(sv.sessionLogPath, logPath(1));
    sv_print(game, 1, "something happened");
    // Moves the clock away from the moment of the set-up, so the check of newLogMs below can't
    // pass with the time of the first opening.
    testctl::advanceMs(2500);
    EXPECT_EQ(runLine("QV_SV_NEWLOG"), "Opening a New QV Server Log");
    // The announcement belongs to the old file: it is printed before the switch, and log 2 starts
    // with its own opening line.
    EXPECT_EQ(logTexts(logPath(1)), (Lines{"QV Log File " + logPath(1) + " Opened for VRK (l)", "something happened",
                                           "Opening a New QV Server Log"}));
    EXPECT_EQ(logTexts(logPath(2)), Lines{"QV Log File " + logPath(2) + " Opened for VRK (l)"});
    EXPECT_EQ(sv.sessionLogPath, logPath(2));
    EXPECT_EQ(sv.qvLogMd5Name, logPath(1)) << "the log left is the one to announce";
    EXPECT_EQ(sv.newLogMs, localClockMs());
    EXPECT_EQ(sv.qv_sv_LogNext, 3);
    // Compared byte for byte: the first line ends in \r\n, the last in two bare \n.
    EXPECT_EQ(readFile(dir + "/qvsv.dat"), "qv_sv_ssnext 0\r\nqv_sv_lognext 3\n\n");
    EXPECT_STREQ(sv.gameLogMd5Name, "");
    EXPECT_TRUE(engine.calls.empty()) << "the game's log is left alone without qv_sv_LogSync";
}

TEST_F(SessionLog, OnlyTheWholeWordNewLogRotates) {
    const struct {
        const char* text;
        bool rotates;
    } cases[] = {{"newlog", true}, {"NewLog", true}, {" NEWLOG", false}, {"NEWLOG ", false}, {"NEWLOGS", false},
                 {"NEWLOG x", false}, {"init", false}, {"", false}};
    // Counts the log that should be open. The first two rows move it from 1 to 3, and each later
    // row must leave it there. Blanks are not trimmed, so " NEWLOG" is a different word.
    int expected = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(stat(c.text), 1);
        if (c.rotates) ++expected;
        EXPECT_EQ(sv.sessionLogPath, logPath(expected)) << c.text;
    }
    // A null text of length 0 must be accepted without being read.
    EXPECT_EQ(sv_processStat(game, 3, 0, nullptr, 1), 1);
    sv.enabled = 0;
    EXPECT_EQ(stat("NEWLOG"), 1);
    EXPECT_EQ(sv.sessionLogPath, logPath(expected)) << "a disabled module rotates nothing";
}

TEST_F(SessionLog, LogSyncPointsTheGameLogAtTheSameNumber) {
    sv.qv_sv_LogSync = 1;
    const std::string stale = gameHome + "/main/logs/00000002.log";
    writeFile(stale, "left from an earlier cycle");
    run("QV_SV_NEWLOG");
    // The old file with the new number is removed before the game is pointed at it; otherwise the
    // game's new lines could follow those of an earlier cycle.
    EXPECT_FALSE(fileExists(stale));
    ASSERT_EQ(cvarSets(), Lines{"g_log logs/00000002.log"});
    EXPECT_EQ(engine.cvar("g_log"), "logs/00000002.log");
    EXPECT_EQ(sv.gameLogMd5Name, gameHome + "/main/games.log") << "the game's log from before";
    EXPECT_EQ(sv.qvLogMd5Name, logPath(1));
}

TEST_F(SessionLog, TheConfigurationLoadsRequestOnlyRedirects) {
    sv.qv_sv_LogSync = 1;
    EXPECT_EQ(stat("NEWLOG", 0), 1);
    EXPECT_TRUE(engine.console.empty());
    // With flag 0 nothing rotates: log 1 stays open, 2 stays the next number, and g_log receives
    // the number of the current log instead of a new one.
    EXPECT_EQ(sv.sessionLogPath, logPath(1));
    EXPECT_EQ(sv.qv_sv_LogNext, 2);
    EXPECT_FALSE(fileExists(logPath(2)));
    EXPECT_EQ(sv.qvLogMd5Name, logPath(1));
    EXPECT_EQ(cvarSets(), Lines{"g_log logs/00000001.log"});
}

TEST_F(SessionLog, TheGameLogTakesTheTailOfTheSessionLogPath) {
    sv.qv_sv_LogSync = 1;
    // The tail starts four characters before the last slash, which turns "svlogs/" into "logs/".
    // That step back is taken only with more than four characters before the slash: "abcde/x.log"
    // gives "bcde/x.log", while "abcd/x.log" starts at the slash itself. A path without a slash is
    // used whole.
    const struct {
        const char* path;
        const char* tail;
    } cases[] = {
        {"/srv/game/qv/svlogs/00000012.log", "logs/00000012.log"},
        {"ab/x.log", "/x.log"},
        {"abcd/x.log", "/x.log"},
        {"abcde/x.log", "bcde/x.log"},
        {"/x.log", "/x.log"},
        {"x.log", "x.log"},
    };
    for (const auto& c : cases) {
        trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s", c.path);
        engine.clearRecords();
        redirectGameLog(game);
        EXPECT_EQ(cvarSets(), Lines{std::string("g_log ") + c.tail}) << c.path;
    }
    sv.sessionLogPath[0] = 0;
    engine.clearRecords();
    redirectGameLog(game);
    EXPECT_TRUE(engine.calls.empty()) << "no session log, no number for the game's log";
}

// Reports failure and leaves the buffer untouched, so a caller that ignores the result would read
// its own cvar name as the value.
int failingQuery(int, char*) { return 1; }

TEST_F(SessionLog, TheNumbersRunInARingFromFloorToCeiling) {
    const struct {
        int next, floor, ceiling, used, after;
    } cases[] = {
        {0, 1, 1000, 1, 2},       // the built-in values with no qvsv.dat
        {1000, 1, 1000, 1000, 1},  // the ceiling is used, then the floor
        {1001, 1, 1000, 1, 2},     // above the ceiling: the floor
        {3, 7, 20, 7, 8},          // below the floor: the floor
        {5, 20, 10, 20, 20},       // a floor above the ceiling: always the floor
    };
    // Each row sets all three numbers, so no row depends on the one before. In the last row 5 is
    // below the floor, so 20 is used; 21 is then above the ceiling of 10, and the next number is
    // 20 again.
    for (const auto& c : cases) {
        sv.qv_sv_LogNext = c.next;
        sv.qv_sv_logfloor = c.floor;
        sv.qv_sv_LogCeiling = c.ceiling;
        openNewServerLog(game);
        EXPECT_EQ(sv.sessionLogPath, logPath(c.used)) << c.next;
        EXPECT_EQ(sv.qv_sv_LogNext, c.after) << c.next;
        EXPECT_EQ(readFile(dir + "/qvsv.dat"), "qv_sv_ssnext 0\r\nqv_sv_lognext " + std::to_string(c.after) + "\n\n");
    }
}

TEST_F(SessionLog, ALogLeftFromAnEarlierCycleStartsAfresh) {
    writeFile(logPath(2), "an old run's lines\r\n");
    run("QV_SV_NEWLOG");
    // Equality with a single line shows that the old content was replaced, not appended to.
    EXPECT_EQ(logTexts(logPath(2)), Lines{"QV Log File " + logPath(2) + " Opened for VRK (l)"});
}

TEST_F(SessionLog, FoldersAreNeverTakenForOldLogs) {
    sv.qv_sv_LogSync = 1;
    mkdir(logPath(2).c_str(), 0700);
    const std::string gameLog = gameHome + "/main/logs/00000002.log";
    mkdir(gameLog.c_str(), 0700);
    run("QV_SV_NEWLOG");
    struct stat st;
    // The leading :: is needed, since the fixture's own stat would hide the system function.
    EXPECT_EQ(::stat(logPath(2).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(::stat(gameLog.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(cvarSets(), Lines{"g_log logs/00000002.log"});
}

// Without fs_homepath the game's log folder is unknown: nothing is deleted,
// and the game is still told where to log.
TEST_F(SessionLog, AnUnknownGameHomeDeletesNothing) {
    sv.qv_sv_LogSync = 1;
    // Where the query buffer, still holding the cvar's name, would point.
    const std::string here = "fs_homepath/main/logs/00000002.log";
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The path to protect is relative, so the test must run from its temporary folder. The working
    // directory belongs to the whole process and is put back at the end.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    mkdir("fs_homepath", 0700);
    mkdir("fs_homepath/main", 0700);
    mkdir("fs_homepath/main/logs", 0700);
    writeFile(here, "not the game's");
    game->queryEngine = failingQuery;
    run("QV_SV_NEWLOG");
    EXPECT_TRUE(fileExists(here));
    EXPECT_EQ(cvarSets(), Lines{"g_log logs/00000002.log"});
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(SessionLog, AnEngineThatKeepsItsCvarsStillGetsTheRedirect) {
    sv.qv_sv_LogSync = 1;
    game->queryEngine = failingQuery;
    char path[64] = "unchanged";
    EXPECT_FALSE(gameLogPath(game, path, sizeof path));
    run("QV_SV_NEWLOG");
    // The old log's full path can't be built without the home folder, so there is no name to
    // announce, yet the redirect is still sent.
    EXPECT_STREQ(sv.gameLogMd5Name, "");
    EXPECT_EQ(cvarSets(), Lines{"g_log logs/00000002.log"});
}

TEST_F(SessionLog, AnOldGameLogWhoseNameWouldBeCutIsKept) {
    sv.qv_sv_LogSync = 1;
    // Long enough that the game's log path passes 255 characters by three.
    std::string deep = gameHome + "/" + std::string(258 - gameHome.size() - 1 - 23, 'd');
    mkdir(deep.c_str(), 0700);
    mkdir((deep + "/main").c_str(), 0700);
    mkdir((deep + "/main/logs").c_str(), 0700);
    engine.setCvar("fs_homepath", deep);
    const std::string full = deep + "/main/logs/00000002.log";
    ASSERT_EQ(full.size(), 258u);
    const std::string cut = full.substr(0, 255);
    writeFile(cut, "another file");
    run("QV_SV_NEWLOG");
    EXPECT_TRUE(fileExists(cut));
    EXPECT_EQ(cvarSets(), Lines{"g_log logs/00000002.log"});
}

}  // namespace
