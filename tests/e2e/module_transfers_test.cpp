// qvhost and qvplayer on loopback, the player acting as his client module:
// an agent update that the server keeps in ./qv/htm/ is rebuilt by the
// player from its blocks, and a screenshot the console asks for comes back
// in chunks, lands in ./qv/svss/ and is handed to the screenshot command.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "host_fixture.h"
#include "player_transfers.h"

#ifndef QVSSCMD_PATH
#error "QVSSCMD_PATH names the stand-in screenshot command"
#endif

namespace {

constexpr int kTransferWait = 30000;  // blocks go 500 ms apart, a restart waits 2.5 s

class ModuleTransfersE2e : public HostTest {
protected:
    // A player whose client module has started its session.
    void startClient(std::vector<std::string> extra) {
        host.writeLine("QV_SV_SETCLVER 1072");
        std::vector<std::string> argv = {QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Ann", "--guid", "Token-42",
                                         "--local-address", "127.0.0.2", "--framing", "plain", "--session",
                                         "0A0B0C0D"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(player.start(argv));
        ASSERT_TRUE(host.waitForCount(std::regex(R"(New Connection \(slot #1\) 127\.0\.0\.2:\d+ Ann)"), 1, kWait));
        player.writeLine("session");
        ASSERT_FALSE(host.waitFor(std::regex(R"(Player GUID Computed .*Ann)"), kWait).empty());
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "qvplayer said:\n" << player.transcript();
        HostTest::TearDown();
    }
    Process player;
};

TEST_F(ModuleTransfersE2e, APlayerRebuildsAnAgentUpdateFromTheHtmFolder) {
    std::string update;
    for (int i = 0; i < 3000; ++i) update += (char)(i * 7 % 256);  // NULs and all
    ASSERT_EQ(mkdir((home + "/qv/htm").c_str(), 0755), 0);
    writeFile(home + "/qv/htm/la000005.htm", update);
    const std::string rebuilt = home + "/rebuilt";
    ASSERT_EQ(mkdir(rebuilt.c_str(), 0755), 0);
    startHost({"--players", "0"});
    startClient({"--downloads", rebuilt, "--drop-blocks", "1"});

    player.writeLine("El 5 1");
    EXPECT_FALSE(host.waitFor(std::regex(R"(Download request for qvag \(l 1 -> 5\) from \(slot# 1 \[0,1\]\) )"
                                         R"(127\.0\.0\.2:\d+ Ann)"),
                              kWait)
                     .empty());
    const std::string digest = qvhost::upperMd5Hex(update);
    EXPECT_FALSE(player.waitFor("qvplayer: G3000 " + digest + " la000005.htm", kWait).empty());
    // Block 1 goes missing on the way; the client asks for it by number.
    EXPECT_FALSE(player.waitFor("qvplayer: asked for download block 1 again", kTransferWait).empty());
    EXPECT_FALSE(player.waitFor("qvplayer: rebuilt la000005.htm, 3000 bytes, MD5 " + digest + " matches",
                                kTransferWait)
                     .empty());
    EXPECT_EQ(readFile(rebuilt + "/la000005.htm"), update);
    EXPECT_FALSE(host.waitFor(std::regex(R"(File htm/la000005\.htm sent to \(slot# 1 \[0,1\]\) 127\.0\.0\.2:\d+ Ann)"),
                              kTransferWait)
                     .empty());
    player.writeLine("leave");
    EXPECT_EQ(player.wait(kWait), 0);
    quitHost();
}

TEST_F(ModuleTransfersE2e, GetSsLandsTheImageInSvssLinkedFromTheIndex) {
    startHost({"--players", "0"});
    // Chunk 1 is lost and chunk 3 arrives twice: the server asks for 1 again
    // and ignores the repeat.
    startClient({"--ss-drop", "1", "--ss-repeat", "3"});
    host.writeLine(std::string("qv_sv_SsCmd ") + QVSSCMD_PATH);
    host.writeLine("qv_sv_SsNext 7");
    host.writeLine("qv_sv_GetSs");
    EXPECT_FALSE(host.waitFor("Screenshot 000007 Requested from 1  Ann", kWait).empty());

    std::regex sending(R"(qvplayer: sending screenshot qv000007\.png, (\d+) bytes, MD5 ([0-9A-F]{32}))");
    std::smatch m;
    std::string line = player.waitFor(sending, kWait);
    ASSERT_TRUE(std::regex_match(line, m, sending)) << line;
    const std::string digest = m[2];
    EXPECT_GT(std::stoul(m[1]), 3u * 1024) << "a grey image of 320 by 240 in many chunks";
    EXPECT_FALSE(player.waitFor("qvplayer: sending the screenshot again from chunk 1", kTransferWait).empty());
    std::regex received(R"(Screenshot (.*)/svss/qv000007\.png successfully received from 1 Ann \(MD5=([0-9A-F]{32})\))");
    line = host.waitFor(received, kTransferWait);
    ASSERT_TRUE(std::regex_match(line, m, received)) << line;
    EXPECT_EQ(m[2], digest);

    const std::string svss = home + "/qv/svss/";
    const std::string image = readFile(svss + "qv000007.png");
    EXPECT_EQ(qvhost::upperMd5Hex(image), digest);
    EXPECT_EQ(image.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_EQ(readFile(svss + "qv000007.htm"), "<p> <img src=qv000007.png>\r\n");
    EXPECT_NE(readFile(svss + "qvsvss.htm").find("<a href=qv000007.htm target=_blank>000007</a> \"Ann\""),
              std::string::npos);
    // The command runs on its own; it writes what it was handed beside the image.
    std::string ran;
    for (int i = 0; i < 100 && ran.find('\n', ran.find("fds")) == std::string::npos; ++i) {
        usleep(50000);
        ran = readFile(svss + "qv000007.png.ran");
    }
    EXPECT_EQ(ran, std::string(m[1]) + "/svss/qv000007.png\nfds 0 1 2\n")
        << "the image path as argument zero, none of the game's sockets";
    player.writeLine("leave");
    EXPECT_EQ(player.wait(kWait), 0);
    quitHost();
}

}  // namespace
