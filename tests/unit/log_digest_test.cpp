/*
 * Checks the notices that give the MD5 and size of a log after the server has moved on to a new
 * one. Each test rotates the log by console command, puts known bytes under the closed log's name
 * and then steps the time handed to logDigestNotices, counted from sv.newLogMs. The bytes are
 * written after the rotation, so the digest has to come from the file as it stands when the notice
 * is made. The lines are compared on the console and, in one test, as texts to the two players.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "admin_command_fixture.h"
#include "data/session_log.h"
#include "supervision/log_digest.h"

namespace {

using Lines = std::vector<std::string>;
using Texts = std::vector<std::pair<int, std::string>>;

// Standard MD5 values (RFC 1321's test suite and the well-known pangram).
const char kMd5Empty[] = "D41D8CD98F00B204E9800998ECF8427E";
const char kMd5Abc[] = "900150983CD24FB0D6963F7D28E17F72";
// 43 bytes with no line end; the size and the digest in the notices both depend on that.
const char kFox[] = "The quick brown fox jumps over the lazy dog";
const char kMd5Fox[] = "9E107D9D372BB6826BD81D3542A419D6";

int failingQuery(int, char*) { return 1; }

class LogDigest : public AdminCommandTest {
protected:
    void SetUp() override {
        AdminCommandTest::SetUp();
        // The directory has to be there before openNewServerLog starts log 1, which the first
        // rotation in a test then closes.
        mkdir((dir + "/svlogs").c_str(), 0700);
        gameHome = dir + "/game";
        mkdir(gameHome.c_str(), 0700);
        mkdir((gameHome + "/main").c_str(), 0700);
        mkdir((gameHome + "/main/logs").c_str(), 0700);
        engine.setCvar("fs_homepath", gameHome);
        engine.setCvar("g_log", "games.log");
        openNewServerLog(game);
        player(0, "Al");
        player(5, "Bo");
    }
    std::string logPath(int n, const char* ext = "log") {
        char name[32];
        snprintf(name, sizeof name, "svlogs/%08d.%s", n, ext);
        return dir + "/" + name;
    }
    // The console lines of one step at a time after the rotation.
    Lines step(int32_t afterMs) {
        engine.console.clear();
        // Added as unsigned numbers, since a signed sum past the end of the clock's range would be
        // undefined. newLogMs is read at each call, so a step counts from its latest value.
        logDigestNotices(game, (int32_t)((uint32_t)sv.newLogMs + (uint32_t)afterMs));
        return engine.console;
    }
    static std::string qvNotice(const std::string& path, const char* md5, int bytes) {
        return "Server's local QV Log File " + path + " has MD5 of " + md5 + " (" + std::to_string(bytes) + " bytes)";
    }
    static std::string gameNotice(const std::string& path, const char* md5, int bytes) {
        return "Server's local Game Log File " + path + " has MD5 of " + md5 + " (" + std::to_string(bytes) +
               " bytes)";
    }
    // Each line to both players, with the letter 'A' before it.
    static Texts toPlayers(const Lines& lines) {
        Texts out;
        for (const auto& l : lines)
            for (int slot : {0, 5}) out.emplace_back(slot, "A" + l);
        return out;
    }
    std::string gameHome;
};

TEST_F(LogDigest, TheClosedSessionLogAndItsVarLogAreAnnouncedOnce) {
    run("QV_SV_NEWLOG");
    writeFile(logPath(1), "abc");
    writeFile(logPath(1, "var"), "");
    // Takes away the texts sent so far, so that the later comparison sees the notices alone.
    texts();
    EXPECT_EQ(step(4999), Lines{}) << "the earliest notice is 5 s after the rotation";
    const Lines notices{qvNotice(logPath(1), kMd5Abc, 3), qvNotice(logPath(1, "var"), kMd5Empty, 0)};
    EXPECT_EQ(step(5000), notices);
    EXPECT_EQ(texts(), toPlayers(notices));
    EXPECT_EQ(step(60000), Lines{}) << "once";
    EXPECT_TRUE(engine.calls.empty()) << "without qv_sv_LogSync nothing waits for the game's log";
}

TEST_F(LogDigest, AMissingSessionLogIsAnnouncedAsEmpty) {
    run("QV_SV_NEWLOG");
    unlink(logPath(1).c_str());
    EXPECT_EQ(step(5000), Lines{qvNotice(logPath(1), kMd5Empty, 0)}) << "no Var log, no notice for it";
}

// The game's new log bears the number of the server's new one, here 2. Until that file exists both
// notices are held back together, and each vain try moves newLogMs on by 5,000 ms.
TEST_F(LogDigest, WithLogSyncTheNoticesWaitForTheGamesNewLog) {
    sv.qv_sv_LogSync = 1;
    writeFile(gameHome + "/main/games.log", kFox);
    run("QV_SV_NEWLOG");
    writeFile(logPath(1), "abc");
    const int32_t rotatedMs = sv.newLogMs;
    EXPECT_EQ(step(5000), Lines{}) << "the game has not started logs/00000002.log yet";
    EXPECT_EQ(sv.newLogMs, (int32_t)((uint32_t)rotatedMs + 5000u)) << "tried again 5 s later";
    writeFile(gameHome + "/main/logs/00000002.log", "");
    // Counted from the moved newLogMs, this is 9,999 ms after the rotation: the game's file is
    // there now, but the next try is not yet due.
    EXPECT_EQ(step(4999), Lines{});
    EXPECT_EQ(step(5000), (Lines{qvNotice(logPath(1), kMd5Abc, 3),
                                 gameNotice(gameHome + "/main/games.log", kMd5Fox, 43)}));
    EXPECT_STREQ(sv.qvLogMd5Name, "");
    EXPECT_STREQ(sv.gameLogMd5Name, "");
    EXPECT_EQ(step(60000), Lines{});
}

TEST_F(LogDigest, AnEngineThatStopsAnsweringGetsNoGameLogNotice) {
    sv.qv_sv_LogSync = 1;
    writeFile(gameHome + "/main/games.log", kFox);
    run("QV_SV_NEWLOG");
    writeFile(logPath(1), "abc");
    game->queryEngine = failingQuery;
    EXPECT_EQ(step(5000), Lines{qvNotice(logPath(1), kMd5Abc, 3)}) << "nothing to wait for, no game log";
}

}  // namespace
