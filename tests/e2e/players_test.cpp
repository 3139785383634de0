// qvhost and qvplayer as separate programs on loopback: what the game's
// console shows as players join and leave.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "host_fixture.h"

namespace {

using Players = HostTest;

// The kick is checked twice: the command's own console line shows that it was issued, and the line
// starting with "qvhost:" shows that the host carried it out.
TEST_F(Players, WithoutPlayerOptionsThreePlayersAreOnAtOnceAndCanBeKicked) {
    startHost({});
    // Not from 127.0.0.1, which is the server host and is never kicked.
    for (const char* line : {R"(New Connection \(slot #1\) 127\.0\.0\.2:\d+ \^1Red\^7Fox)",
                             R"(New Connection \(slot #2\) 127\.0\.0\.3:\d+ Blue Heron)",
                             R"(New Connection \(slot #3\) 127\.0\.0\.4:\d+ GreenOwl)"})
        EXPECT_FALSE(host.waitFor(std::regex(line), kWait).empty()) << line;
    host.writeLine("qv_sv_Kick 2 5 testing");
    EXPECT_FALSE(host.waitFor(std::regex(R"(Kick Command Issued \(.*testing.*\) for \(2\) Blue Heron)"), kWait).empty());
    EXPECT_FALSE(host.waitFor(std::regex(R"(qvhost: \[Blue Heron\] was dropped: .*testing.*)"), kWait).empty());
    quitHost();
}

// Follows one slot through join, leave and reuse while a second player stays on, to show that a
// departure is noticed and that staying is not reported again.
TEST_F(Players, JoinsAndDeparturesReachTheModule) {
    startHost({"--players", "0"});
    Process alpha, beta;
    std::string alphaAt = join(alpha, "Alpha One");
    ASSERT_FALSE(alphaAt.empty());
    EXPECT_FALSE(host.waitFor("New Connection (slot #1) " + alphaAt + " Alpha One", kWait).empty());
    std::string betaAt = join(beta, "Beta");
    EXPECT_FALSE(host.waitFor("New Connection (slot #2) " + betaAt + " Beta", kWait).empty());

    alpha.writeLine("leave");
    EXPECT_FALSE(alpha.waitFor("qvplayer: left", kWait).empty());
    // Waiting for the exit also frees the local port, which the next player has to bind again.
    EXPECT_EQ(alpha.wait(kWait), 0);
    EXPECT_FALSE(host.waitFor("qvhost: slot #1 left (Alpha One)", kWait).empty());

    // Back from the same address and port: only a module that saw the
    // departure takes this for a new connection.
    usleep(500 * 1000);
    Process again;
    // The same address and port are the point of this step: with a different one, the connection
    // would look new even if the departure had been missed.
    ASSERT_EQ(join(again, "Comeback", localPortOf(alphaAt)), alphaAt);
    EXPECT_FALSE(host.waitFor("New Connection (slot #1) " + alphaAt + " Comeback", kWait).empty());

    // count looks only at lines already read, so any late repeat has to be pulled in first.
    host.drain(200);
    EXPECT_EQ(host.count(Process::literal("New Connection (slot #2) " + betaAt + " Beta")), 1)
        << "a player who stays is seen once";
    quitHost();
    // Beta never asked to leave; it learns of the shutdown from the server.
    EXPECT_FALSE(beta.waitFor("qvplayer: dropped: Server stopped", kWait).empty());
}

TEST_F(Players, APlayerGoneSilentIsDroppedAndMayComeBack) {
    startHost({"--players", "0", "--player-timeout", "1"});
    Process gone;
    std::string at = join(gone, "Ghost");
    ASSERT_FALSE(at.empty());
    EXPECT_FALSE(host.waitFor("New Connection (slot #1) " + at + " Ghost", kWait).empty());
    // SIGKILL gives the player no chance to say goodbye, so only the one-second timeout can free
    // its slot. The wait that follows reaps it, and its port can then be bound again.
    gone.signal(SIGKILL);
    gone.wait(kWait);
    EXPECT_FALSE(host.waitFor("qvhost: slot #1 timed out (Ghost)", kWait).empty());
    usleep(500 * 1000);
    Process back;
    ASSERT_EQ(join(back, "Ghost", localPortOf(at)), at);
    // This line is identical to the one from the first join, which waitFor would find again at
    // once; only a count of 2 proves a second connection.
    EXPECT_TRUE(host.waitForCount(Process::literal("New Connection (slot #1) " + at + " Ghost"), 2, kWait));
    quitHost();
}

TEST_F(Players, AFullServerRefusesTheNextPlayer) {
    startHost({"--players", "0", "--slots", "1"});
    Process first, second;
    ASSERT_FALSE(join(first, "First").empty());
    // Started directly because this player is expected to be refused and to exit with status 1.
    ASSERT_TRUE(second.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Second"}));
    EXPECT_EQ(second.wait(kWait), 1);
    // A timeout of 0 is enough: wait has already collected the remaining output, and waitFor
    // searches the stored lines before it looks at the clock.
    EXPECT_FALSE(second.waitFor("qvplayer: the server has no free slot", 0).empty()) << second.transcript();
    EXPECT_FALSE(host.waitFor(std::regex(R"(qvhost: refused "Second" from 127\.0\.0\.1:\d+: no free slot)"), kWait).empty());
    quitHost();
}

// The README's qvplayer, with no options but its name: a player as a real
// client makes one, whom an operator can screenshot, kick and ban.
TEST_F(Players, AqvplayerWithItsDefaultsIsOneTheOperatorCanActOn) {
    standInPlugins = true;
    startHost({"--players", "0"});
    Process ann, bob;
    // Each slot number is taken from what the player itself reports, and the commands below use it
    // rather than assume an order of arrival.
    std::string slots[2];
    Process* players[2] = {&ann, &bob};
    const char* names[2] = {"Ann", "Bob"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(players[i]->start({QVPLAYER_PATH, "--port", port, "--name", names[i]}));
        std::smatch m;
        std::string joined = players[i]->waitFor(std::regex(R"(qvplayer: joined slot #(\d+) as .*)"), kWait);
        ASSERT_TRUE(std::regex_match(joined, m, std::regex(R"(qvplayer: joined slot #(\d+) as 127\.1\.\d+\.\d+:\d+)")))
            << joined;
        slots[i] = m[1];
        EXPECT_FALSE(host.waitFor(std::regex(std::string(R"(Player GUID Computed [0-9a-f]{32}.* 127\.1\.\d+\.\d+:\d+ )") +
                                             names[i]),
                                  kWait)
                         .empty())
            << names[i];
    }
    // The computed GUIDs were awaited above, so both rows can be expected to show a full 32-digit
    // GUID and the status OK.
    host.writeLine("qv_sv_Plist");
    for (const char* name : names)
        EXPECT_FALSE(host.waitFor(std::regex(std::string(R"(\d+ +[0-9a-f]{32}\(-\) 127\.1\.\S+ OK .* )") + name), kWait)
                         .empty())
            << name;

    // Sets the number of the next image: 5 becomes qv000005.png. The screenshot comes before the
    // kick, as Ann has to be connected to send it.
    host.writeLine("qv_sv_SsNext 5");
    host.writeLine("qv_sv_GetSs " + slots[0]);
    EXPECT_FALSE(host.waitFor(std::regex(R"(Screenshot .*/svss/qv000005\.png successfully received from \d+ Ann .*)"),
                              kWait)
                     .empty());
    host.writeLine("qv_sv_Kick " + slots[0] + " 5 testing");
    EXPECT_FALSE(ann.waitFor(std::regex("qvplayer: dropped: You have been kicked via Quorvane .*testing.*"), kWait).empty())
        << ann.transcript();
    // Bob is still on after Ann's kick, so the ban has a connected player to act on, and the
    // reason typed here must reach him.
    host.writeLine("qv_sv_Ban " + slots[1] + " cheating");
    EXPECT_FALSE(bob.waitFor(std::regex("qvplayer: dropped: .*cheating.*"), kWait).empty()) << bob.transcript();
    quitHost();
}

}  // namespace
