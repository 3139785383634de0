// qvhost, qvplayer and the stand-in name-registration service as separate
// programs on loopback: a player claims a clan tag, the service confirms
// it, and the player asks for the player and power lists of everyone
// connected.
#include <unistd.h>

#include "host_fixture.h"

#ifndef QVNAMEREG_PATH
#error "QVNAMEREG_PATH names the built stand-in name-registration service"
#endif

namespace {

using Lines = std::vector<std::string>;

class NameListsE2e : public HostTest {
protected:
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "qvnamereg said:\n" << names.transcript() << "\nqvplayer said:\n"
                                        << player.transcript();
        HostTest::TearDown();
    }
    // The module always sends to port 24360: an address of this test's own
    // keeps it apart from other runs on the machine.
    static std::string serviceAddress() {
        unsigned p = (unsigned)getpid();
        return "127." + std::to_string(1 + p % 250) + "." + std::to_string(p / 250 % 250) + ".7";
    }
    // What the player printed of the list asked for by `query`.
    Lines list(const std::string& query) {
        const std::regex ends = Process::literal("qvplayer: list ends");
        // Each list closes with the same line and old lines stay in the transcript, so the number
        // already seen marks where this answer begins.
        int before = player.count(ends);
        player.writeLine("list " + query);
        EXPECT_TRUE(player.waitForCount(ends, before + 1, kWait));
        Lines out;
        int seen = 0;
        for (const std::string& l : player.lines()) {
            // On a second call `before` is 1: the first end line raises `seen` to 1 and collecting
            // starts, the second raises it to 2 and stops it. 16 is the length of the "qvplayer:
            // list: " prefix.
            if (l == "qvplayer: list ends" && ++seen > before) break;
            if (seen == before && l.compare(0, 16, "qvplayer: list: ") == 0) out.push_back(l.substr(16));
        }
        return out;
    }
    static void expectRows(const Lines& got, const std::vector<std::string>& patterns) {
        // The size check returns before the loop could index past the shorter list, but it leaves
        // only this function; the calling test carries on.
        ASSERT_EQ(got.size(), patterns.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(std::regex_match(got[i], std::regex(patterns[i]))) << got[i] << "\n  against " << patterns[i];
    }
    Process names;
    Process player;
};

TEST_F(NameListsE2e, APlayerSeesTheConfirmedTagInThePlayerAndPowerLists) {
    const std::string address = serviceAddress();
    ASSERT_TRUE(names.start({QVNAMEREG_PATH, "--address", address, "--number", "12", "--status", "Clan X"}));
    ASSERT_FALSE(names.waitFor("qvnamereg: listening on " + address + ":24360", kWait).empty());
    startHost({"--players", "2", "--resolve", "names.quorvane.net=" + address});
    ASSERT_TRUE(player.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "^1[XY]^7Al", "--guid",
                              "00FF00FF00FF00FF00FF00FF00FF00FF", "--local-address", "127.0.0.9", "--framing",
                              "plain"}));
    // Two players from --players and the one started here; all must be on before the lists, which
    // are expected to count three.
    ASSERT_TRUE(host.waitForCount(std::regex(R"(New Connection \(slot #\d\) .*)"), 3, kWait));

    player.writeLine("claim [XY] tok123 0");
    EXPECT_FALSE(names.waitFor(std::regex(R"(qvnamereg: 127\.0\.0\.1:\d+ asks for slot \d record 0: "\[XY\]Al" )"
                                          R"(claims "\[XY\]" with "tok123")"),
                               kWait)
                     .empty());
    // Both lists expect the registered row, so the confirmation has to be in before either is
    // requested.
    EXPECT_FALSE(host.waitFor(std::regex(R"(00ff \^1\[XY\]\^7Al \(slot \d\) \*REGISTERED "\[XY\]"\(12\) Clan X)"), kWait)
                     .empty());

    // Either status passes, since nothing here waits for a player to reach OK.
    const std::string row = R"(\^5\d  [0-9a-f]{8}\(-\) (INIT|OK  ) \d+\.\d \d )";
    const std::string registered = R"(   \^7\*REGISTERED "\[XY\]\^7"\(12\) Clan X)";
    expectRows(list("D"), {R"(\^5Player List: \[Slot #\] \[GUID\] \[Status\] \[Auth Rate\] \[Recent SS\] \[Name\])",
                           row + R"(\^1Red\^7Fox)", row + "Blue Heron", row + R"(\^1\[XY\]\^7Al)", registered,
                           R"(\^5End of Player List \(3 Players\))"});
    const std::string power = R"(\^5\d  1 0/10 [0-9a-f]{8}\(-\) )";
    expectRows(list("J"),
               {R"(\^5Power Kicking Enabled: \[Slot #\] \[Power\] \[Points Against\] \[GUID\] \[Name\])",
                power + R"(\^1Red\^7Fox)", power + "Blue Heron", power + R"(\^1\[XY\]\^7Al)", registered,
                R"(\^5End of Power List \(3 Players\))"});

    player.writeLine("leave");
    EXPECT_EQ(player.wait(kWait), 0);
    quitHost();
    // The service ends when its input closes; a status of -1 would mean it had to be killed.
    names.closeInput();
    EXPECT_EQ(names.wait(kWait), 0);
}

}  // namespace
