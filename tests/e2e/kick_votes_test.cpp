// qvhost and three qvplayer programs on loopback: two players type a kick
// vote against the third, whose client is dropped once the points reach
// qv_sv_PowerMin.
#include "host_fixture.h"

namespace {

using KickVotesE2e = HostTest;

TEST_F(KickVotesE2e, TwoVotesKickTheThirdPlayer) {
    startHost({"--players", "0"});
    // A vote counts 1 point, as the notice below shows, so the first leaves Cy in the game and the
    // second reaches the minimum.
    host.writeLine("qv_sv_PowerMin 2");
    Process players[3];
    const char* names[3] = {"Al", "Bo", "Cy"};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        // Each player differs in GUID, address and session: for i = 2, Cy's GUID ends in 3, his
        // address in 4 and his session is 0A0B0C03.
        ASSERT_TRUE(players[i].start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", names[i], "--guid",
                                      "0000000000000000000000000000000" + n, "--local-address", "127.0.0." + std::to_string(i + 2),
                                      "--framing", "plain", "--session", "0A0B0C0" + n}));
        // Waiting for each connection before starting the next player fixes the slots, so that
        // "vote 3" means Cy.
        ASSERT_TRUE(host.waitForCount(std::regex("New Connection \\(slot #" + n + "\\) .* " + names[i]), 1, kWait));
    }
    players[0].writeLine("vote 3");
    // The notice goes to all three players, the target too. Waiting for it also makes sure the
    // first vote has been counted before the second is typed.
    for (Process& p : players)
        EXPECT_FALSE(p.waitFor("qvplayer: AKick Vote (1 point) against slot #3 (Cy) from Al", kWait).empty())
            << p.transcript();
    players[1].writeLine("vote 3");
    EXPECT_FALSE(
        players[2].waitFor("qvplayer: dropped: You have been kicked via Quorvane (for 5 minutes) ... Player Vote [Admin Decision]",
                           kWait)
            .empty())
        << players[2].transcript();
    EXPECT_FALSE(host.waitFor("Kick Command Issued (Player Vote [Admin Decision]) for (3) Cy", kWait).empty());
    // Cy's client was ended by the kick, so just the two voters are told to leave.
    for (int i = 0; i < 2; ++i) {
        players[i].writeLine("leave");
        players[i].wait(kWait);
    }
    players[2].wait(kWait);
    quitHost();
}

}  // namespace

namespace {

TEST_F(KickVotesE2e, TypedGuidSendsTheTokenAgain) {
    startHost({"--players", "0"});
    // No client-support plug-in here: the version the GUID steps need is set by hand.
    host.writeLine("QV_SV_SETCLVER 1072");
    Process player;
    ASSERT_TRUE(player.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Ann", "--guid", "Token-42", "--local-address",
                              "127.0.0.2", "--framing", "plain", "--session", "0A0B0C0D"}));
    ASSERT_TRUE(host.waitForCount(std::regex(R"(New Connection \(slot #1\) 127\.0\.0\.2:\d+ Ann)"), 1, kWait));
    // The typed command alone brings the GUID line here, as no "session" was typed before it.
    player.writeLine("guid");
    EXPECT_FALSE(host.waitFor(std::regex(R"(Player GUID Computed edd99a5bad8be120aa2df94a5a981f36\(-\) \(slot #1\) 127\.0\.0\.2:\d+ Ann)"),
                              kWait)
                     .empty());
    player.writeLine("guid");
    // A changed token is computed anew, while the repeat just before it is not. Waiting for the
    // NO_GUID line gives that repeat time to show before the lines are counted.
    player.writeLine("guid none");
    EXPECT_FALSE(host.waitFor(std::regex(R"(Player GUID Computed NO_GUID\(-\) \(slot #1\) .* Ann)"), kWait).empty());
    // Three commands were typed but two lines are expected: one for Token-42 and one for NO_GUID.
    EXPECT_EQ(host.count(std::regex("Player GUID Computed .*")), 2);
    player.writeLine("leave");
    player.wait(kWait);
    quitHost();
}

}  // namespace
