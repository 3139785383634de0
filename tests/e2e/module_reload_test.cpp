// qvhost as a game: when the module asks for a restart, it unloads the
// library and loads it afresh, keeping its players; a server module that an
// update installed is what the new load starts.
#include <stdio.h>
#include <unistd.h>

#include <regex>

#include "host_fixture.h"

#if !defined(QVFILESERVER_PATH) || !defined(QVMKUPDATE_PATH) || !defined(QVSV1073_PATH)
#error "the file server, the update-file maker and the module of version 1073 are named by the build"
#endif

namespace {

// A connecting player is sent the init message every ten seconds; it starts
// its session over on the next one.
constexpr int kSessionAgainWait = 30000;

class ModuleReload : public HostTest {
protected:
    // Sessions need the client-support plug-in: qvhost's stand-ins.
    ModuleReload() { standInPlugins = true; }
    void TearDown() override {
        if (HasFailure() && !player.lines().empty()) ADD_FAILURE() << "qvplayer said:\n" << player.transcript();
        if (HasFailure() && !files.lines().empty()) ADD_FAILURE() << "qvfileserver said:\n" << files.transcript();
        HostTest::TearDown();
    }

    // One simulated player and one qvplayer with its defaults, both in session.
    void startWithPlayers() {
        startHost({"--players", "1"});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(player.start({QVPLAYER_PATH, "--port", port, "--name", "Someone"}));
        for (const char* name : {R"(\^1Red\^7Fox)", "Someone"})
            ASSERT_FALSE(host.waitFor(std::regex(std::string("Player GUID Computed .*") + name), kWait).empty()) << name;
    }

    // Both players are in session with the new module, and none was dropped.
    void expectPlayersKept() {
        for (const char* name : {R"(\^1Red\^7Fox)", "Someone"})
            EXPECT_TRUE(host.waitForCount(std::regex(std::string("Player GUID Computed .*") + name), 2, kSessionAgainWait))
                << name;
        host.writeLine("qv_sv_Plist");
        EXPECT_FALSE(host.waitFor("End of Player List (2 Players)", kWait).empty());
        EXPECT_EQ(host.count(std::regex(R"(qvhost: (slot #\d+ (left|timed out)|\[.*\] was dropped).*)")), 0);
        EXPECT_TRUE(player.waitFor(std::regex("qvplayer: dropped.*"), 0).empty());
        EXPECT_TRUE(player.waitForCount(Process::literal("qvplayer: session started, ready reported"), 2, kWait));
    }

    Process player;
    Process files;
};

TEST_F(ModuleReload, QvSvRestartLoadsTheModuleAfreshAndKeepsThePlayers) {
    startWithPlayers();
    if (HasFatalFailure()) return;
    const std::regex banner(R"(Quorvane Server \(v1\.072 \| .*\) Enabled)");
    EXPECT_EQ(host.count(banner), 1);

    host.writeLine("qv_sv_Restart");
    EXPECT_FALSE(host.waitFor("qvhost: the module asks for a restart: unloading it", kWait).empty());
    // A new start-up: a module still in memory would show no banner again.
    EXPECT_TRUE(host.waitForCount(banner, 2, kWait));
    EXPECT_FALSE(host.waitFor(std::regex(R"(qvhost: reloaded .*/qvsv\.so \(version 1072\), .*)"), kWait).empty());
    expectPlayersKept();
    // The notice comes with the frame that asked; the next frame is the new module's.
    EXPECT_EQ(host.count(Process::literal("Attempting to Restart QV Server... (" + home + "/qv/)")), 1);
    quitHost();
}

TEST_F(ModuleReload, AServedServerModuleIsTheOneTheReloadStarts) {
    std::string folder = home + "/served";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/htm").c_str(), 0755), 0);
    std::smatch m;
    std::string made = firstLine(std::string(QVMKUPDATE_PATH) + " " + QVSV1073_PATH + " " + folder + "/htm/ls001073.htm");
    ASSERT_TRUE(std::regex_match(made, m, std::regex(R"(size ([0-9A-F]+) digests ([0-9A-F]{32}) ([0-9A-F]{32}))")))
        << made;
    const std::string entryL = "<p> F S L 1073 " + std::string(m[1]) + " " + std::string(m[2]) + " " +
                               std::string(m[3]) + "\r\n";
    std::string sha = firstLine(std::string("sha256sum ") + QVSV1073_PATH);
    ASSERT_GE(sha.size(), 64u);
    writeFile(home + "/qv/qvallow.dat", sha.substr(0, 64) + " server 1073\r\n");

    // Deflated, as a file server sends a whole module.
    ASSERT_TRUE(files.start({QVFILESERVER_PATH, "--folder", folder, "--port", "0", "--deflate"}));
    std::regex serving(R"(qvfileserver: serving .* on 127\.0\.0\.2:(\d+))");
    std::string line = files.waitFor(serving, kWait);
    ASSERT_TRUE(std::regex_match(line, m, serving)) << line;
    const std::string zeros(32, '0');
    writeFile(home + "/qv/qvsv.db", "<p> S 2 127.0.0.2 " + std::string(m[1]) + " 0\r\n<p> M 127.0.0.2 " +
                                        std::string(m[1]) + "\r\n<p> F S W 1073 0 " + zeros + " " + zeros + "\r\n" +
                                        entryL + "<p> F S M 1073 0 " + zeros + " " + zeros + "\r\n");
    // A LAN server fetches no files.
    writeFile(home + "/qv/qvsv.cfg", "");
    startWithPlayers();
    if (HasFatalFailure()) return;

    host.writeLine("qv_sv_Update");
    EXPECT_FALSE(host.waitFor("Received Download File: htm/ls001073.htm", kWait * 3).empty());
    EXPECT_FALSE(host.waitFor("Installing New Server Version", kWait).empty());
    EXPECT_FALSE(host.waitFor("qvhost: installed the new server module qvsvnew.so as " + home + "/qv/qvsv.so", kWait)
                     .empty());
    EXPECT_FALSE(host.waitFor(std::regex(R"(qvhost: reloaded .*/qv/qvsv\.so \(version 1073\), .*)"), kWait).empty());
    EXPECT_FALSE(host.waitFor(std::regex(R"(Quorvane Server \(v1\.073 \| .*\) Enabled)"), kWait).empty());
    EXPECT_NE(access((home + "/qv/qvsv.so").c_str(), F_OK), -1);
    EXPECT_EQ(access((home + "/qv/qvsvnew.so").c_str(), F_OK), -1) << "taken in, not left to be installed again";
    expectPlayersKept();
    // The new module asks for nothing more: one restart only.
    EXPECT_EQ(host.count(Process::literal("qvhost: the module asks for a restart: unloading it")), 1);
    quitHost();
    files.closeInput();
    EXPECT_EQ(files.wait(kWait), 0);
}

}  // namespace
