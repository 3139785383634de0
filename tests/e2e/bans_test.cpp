// qvhost and qvplayer as separate programs on loopback: an administrator
// kicks and bans players from qvhost's console, and the game asks the
// module before it lets a player back in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "module_files.h"
#include "process.h"

#ifndef QVHOST_PATH
#error "QVHOST_PATH and QVPLAYER_PATH name the built programs"
#endif

namespace {

constexpr int kWait = 10000;  // generous: sanitizer builds are slow to start

// Players from 127.0.0.1 are the server host, whom the module never removes.
constexpr char kPlayerAddress[] = "127.0.0.2";

class KicksAndBans : public ::testing::Test {
protected:
    void SetUp() override {
        // qvhost's module resolves its service hosts at start-up; a resolver
        // that waits long for an answer would hold up the players' joins.
        setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
        home = makeTempDir("qve2ebans");
        ASSERT_FALSE(home.empty());
        ASSERT_TRUE(host.start({QVHOST_PATH, "--home", home, "--port", "0", "--fps", "100", "--players", "0", "--no-plugins"}));
        std::smatch m;
        const std::regex listening(R"(qvhost: players join on UDP port (\d+) .*)");
        std::string line = host.waitFor(listening, kWait);
        ASSERT_TRUE(std::regex_match(line, m, listening)) << line;
        port = m[1];
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "qvhost said:\n" << host.transcript();
        host.writeLine("quit");
        host.wait(kWait);
        removeTree(home);
        unsetenv("RES_OPTIONS");
    }

    bool startPlayer(Process& p, const std::string& name, const std::string& guid) {
        return p.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", name, "--guid", guid, "--local-address", kPlayerAddress});
    }
    // Starts a player and waits until the module has seen him connect.
    void joinAndConnect(Process& p, const std::string& name, const std::string& guid) {
        ASSERT_TRUE(startPlayer(p, name, guid));
        std::string joined = p.waitFor(std::regex(R"(qvplayer: joined slot #\d+ as .*)"), kWait);
        ASSERT_FALSE(joined.empty()) << p.transcript();
        const std::regex connected(R"(New Connection \(slot #\d+\) 127\.0\.0\.2:\d+ )" + name);
        EXPECT_TRUE(host.waitForCount(connected, host.count(connected) + 1, kWait));
    }
    // A player whom the game turns away at the door.
    void refused(const std::string& name, const std::string& guid, const std::string& why) {
        Process again;
        ASSERT_TRUE(startPlayer(again, name, guid));
        EXPECT_FALSE(again.waitFor("qvplayer: dropped: Refused: " + why, kWait).empty()) << again.transcript();
        EXPECT_EQ(again.wait(kWait), 0);
        EXPECT_FALSE(host.waitFor(std::regex("qvhost: refused \"" + name + R"(" from 127\.0\.0\.2:\d+: )" + why),
                                  kWait)
                         .empty());
    }

    std::string home;
    std::string port;
    Process host;
};

TEST_F(KicksAndBans, AKickedPlayerIsRefusedWhileTheKickRuns) {
    Process alpha;
    joinAndConnect(alpha, "Alpha", "A1B2C3D4E5F60718293A4B5C6D7E8F90");
    host.writeLine("qv_sv_Kick alpha 5 camping | seen on two maps");
    EXPECT_FALSE(host.waitFor("Kick Command Issued (camping  [Admin Decision]) for (1) Alpha", kWait).empty());
    EXPECT_FALSE(
        alpha.waitFor("qvplayer: dropped: You have been kicked via Quorvane (for 5 minutes) ... camping  [Admin Decision]",
                      kWait)
            .empty())
        << alpha.transcript();
    EXPECT_EQ(alpha.wait(kWait), 0);
    refused("Alpha", "A1B2C3D4E5F60718293A4B5C6D7E8F90", "kicked for 5 more minutes");

    // Someone else is let in.
    Process beta;
    joinAndConnect(beta, "Beta", "0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    beta.writeLine("leave");
    EXPECT_EQ(beta.wait(kWait), 0);
}

TEST_F(KicksAndBans, ABannedPlayerIsRefusedAndTheBanIsJournalled) {
    Process alpha;
    joinAndConnect(alpha, "Alpha", "A1B2C3D4E5F60718293A4B5C6D7E8F90");
    host.writeLine("qv_sv_Ban 1 wall hack");
    EXPECT_FALSE(host.waitFor("Kick/Ban Command Issued (wall hack) for (1) Alpha", kWait).empty());
    EXPECT_FALSE(alpha.waitFor("qvplayer: dropped: You have been permanently banned from this Game Server via "
                               "Quorvane ... wall hack",
                               kWait)
                     .empty())
        << alpha.transcript();
    refused("Alpha", "a1b2c3d4e5f60718293a4b5c6d7e8f90", "banned");
    std::string journal = readFile(home + "/qv/qvbans.dat");
    EXPECT_TRUE(std::regex_match(
        journal, std::regex(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] a1b2c3d4e5f60718293a4b5c6d7e8f90 "Alpha" )"
                            R"("127\.0\.0\.2:\d+" wall hack\r\n\r\n)")))
        << journal;

    host.writeLine("qv_sv_UnbanGuid A1B2C3D4E5F60718293A4B5C6D7E8F90");
    EXPECT_FALSE(host.waitFor(std::regex("Guid A1B2C3D4E5F60718293A4B5C6D7E8F90 has been Unbanned.*"), kWait).empty());
    Process back;
    joinAndConnect(back, "Alpha", "A1B2C3D4E5F60718293A4B5C6D7E8F90");
}

}  // namespace
