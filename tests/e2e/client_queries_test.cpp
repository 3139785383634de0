// qvhost and qvplayer as separate programs on loopback: a player's client
// asks for a server cvar too early and reports a restriction hit.
#include "host_fixture.h"

namespace {

using ClientQueriesE2e = HostTest;

TEST_F(ClientQueriesE2e, AnEarlyCvarQueryIsIgnoredAndARestrictionHitKicks) {
    // With no simulated players, Ann takes slot 1, which the expected lines below name.
    startHost({"--players", "0"});
    Process player;
    // The module never removes a player who comes from the server's own address, so the kick below
    // needs a different loopback address.
    ASSERT_TRUE(player.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Ann", "--guid", "Token-42", "--local-address",
                              "127.0.0.2", "--framing", "plain", "--session", "0A0B0C0D"}));
    ASSERT_TRUE(host.waitForCount(std::regex(R"(New Connection \(slot #1\) 127\.0\.0\.2:\d+ Ann)"), 1, kWait));
    // No "session" line has been typed for this player, so the query reaches the module before her
    // session has started.
    player.writeLine("BBsv_hostname");
    EXPECT_FALSE(host.waitFor("Ann (slot 1) query(Ignored): sv_hostname", kWait).empty());
    player.writeLine("BV7 Timenudge too low");
    // The report's text is what follows "BV7 ", and the token given as Token-42 is shown in lower
    // case.
    EXPECT_FALSE(host.waitFor(std::regex(R"(RESTRICTION: Ann \(slot #1\) \[token-42\(-\) 127\.0\.0\.2:\d+\] Timenudge too low)"),
                              kWait)
                     .empty());
    EXPECT_FALSE(host.waitFor("Kick Command Issued (RESTRICTION: Timenudge too low) for (1) Ann", kWait).empty());
    EXPECT_FALSE(
        player.waitFor("qvplayer: dropped: You have been kicked via Quorvane (for 0 minutes) ... RESTRICTION: "
                       "Timenudge too low",
                       kWait)
            .empty())
        << player.transcript();
    // She has been dropped already, so the exit status is not checked.
    player.writeLine("leave");
    player.wait(kWait);
    quitHost();
}

}  // namespace
