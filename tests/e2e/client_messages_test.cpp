// qvhost and qvplayer as separate programs on loopback: a player's client
// starts its session, and the server's console shows the GUID computed from
// its token, its console text and the answer to its ready message.
#include "host_fixture.h"

namespace {

using ClientMessagesE2e = HostTest;

TEST_F(ClientMessagesE2e, SessionStartShowsTheGuidAndTheConsoleText) {
    startHost({"--players", "0"});
    host.writeLine("QV_SV_SETCLVER 1072");

    Process player;
    ASSERT_TRUE(player.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Ann", "--guid", "Token-42", "--local-address",
                              "127.0.0.2", "--framing", "plain", "--session", "0A0B0C0D"}));
    ASSERT_TRUE(host.waitForCount(std::regex(R"(New Connection \(slot #1\) 127\.0\.0\.2:\d+ Ann)"), 1, kWait));
    player.writeLine("session");
    EXPECT_FALSE(host.waitFor(std::regex(R"(Player GUID Computed edd99a5bad8be120aa2df94a5a981f36\(-\) \(slot #1\) )"
                                         R"(127\.0\.0\.2:\d+ Ann)"),
                              kWait)
                     .empty());
    player.writeLine("Ahello there");
    EXPECT_FALSE(host.waitFor("[From #1 1f36(-) Ann] hello there", kWait).empty());
    player.writeLine("Dl");
    EXPECT_FALSE(player.waitFor("qvplayer: AWARNING: ^7QV Kicks for Non-standard Characters and All QV Restrictions "
                                "on this Server",
                                kWait)
                     .empty())
        << player.transcript();
    EXPECT_FALSE(player.waitFor("qvplayer: BI", kWait).empty()) << player.transcript();
    player.writeLine("leave");
    EXPECT_EQ(player.wait(kWait), 0);
    quitHost();
}

}  // namespace
