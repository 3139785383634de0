#include <sys/stat.h>

#include <string>

#include "command_test.h"

namespace {

using SessionLogs = CommandTest;

// The standard MD5 of the three bytes "abc" (RFC 1321's test suite).
const char kMd5Abc[] = "900150983CD24FB0D6963F7D28E17F72";

// A game statistics line NEWLOG with qv_sv_LogSync: the game's log follows
// the new session log's number, and once the game has started it and a
// player is on, the closed logs' digests are announced, once.
TEST_F(SessionLogs, ARotationIsAnnouncedOnceTheGameHasItsNewLog) {
    mkdir((home + "/main").c_str(), 0755);
    mkdir((home + "/main/logs").c_str(), 0755);
    engine.setCvar("g_log", "games.log");
    writeFile(home + "/main/games.log", "abc");
    testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
    engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
    start();
    reply("qv_sv_LogSync 1");
    const std::string closed = qvHome() + "svlogs/00000001.log";
    event(QV_EV_STAT, 0, "newlog");
    EXPECT_EQ(engine.cvar("g_log"), "logs/00000002.log");
    EXPECT_TRUE(fileExists(qvHome() + "svlogs/00000002.log"));
    writeFile(closed, "abc");

    const std::string qvNotice = "Server's local QV Log File " + closed + " has MD5 of " + kMd5Abc + " (3 bytes)";
    const std::string gameNotice =
        "Server's local Game Log File " + home + "/main/games.log has MD5 of " + kMd5Abc + " (3 bytes)";
    testctl::advanceMs(6000);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(engine.consoleCount(qvNotice), 0) << "the game has not started its new log yet";
    writeFile(home + "/main/logs/00000002.log", "");
    testctl::advanceMs(6000);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(engine.consoleCount(qvNotice), 1);
    EXPECT_EQ(engine.consoleCount(gameNotice), 1);
    int toPlayer = 0;
    for (const auto& d : engine.sent)
        if (d.slot == 0 && d.bytes.find("A" + qvNotice + std::string(1, '\0')) != std::string::npos) ++toPlayer;
    EXPECT_EQ(toPlayer, 1) << "the player is told too, with the letter A";
    testctl::advanceMs(6000);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(engine.consoleCount(qvNotice), 1) << "once";
}

}  // namespace
