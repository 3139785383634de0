// qvhost and qvplayer as separate programs on loopback: a player whose
// client reports ready is told the size of the cvar list and warned of the
// server's rules, and from a minute on answers the cvar range walk, which
// moves on entry by entry. The module's clock is skipped ahead rather than
// waited for.
#include <string.h>

#include "host_fixture.h"

namespace {

using ConfirmedClientE2e = HostTest;

TEST_F(ConfirmedClientE2e, AReadyPlayerGetsTheCvarCountAndTheNoticeAndAnswersTheWalkAMinuteLater) {
    startHost({"--players", "0"});
    host.writeLine("QV_SV_SETCLVER 1072");
    host.writeLine("qv_sv_Cvar cl_maxfps in 30 125");
    host.writeLine("qv_sv_Cvar snaps in 20 40");
    host.writeLine("qv_sv_Cvar rate in 1000 90000");
    host.writeLine("qv_sv_CvarDel 2");
    ASSERT_TRUE(host.waitForCount(std::regex(R"(Cvar Check Added: .*)"), 3, kWait));

    Process player;
    ASSERT_TRUE(player.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Ann", "--guid", "Token-42", "--local-address",
                              "127.0.0.2", "--framing", "plain", "--session", "0A0B0C0D", "--cvar", "cl_maxfps=125",
                              "--cvar", "rate=25000"}));
    ASSERT_TRUE(host.waitForCount(std::regex(R"(New Connection \(slot #1\) 127\.0\.0\.2:\d+ Ann)"), 1, kWait));
    player.writeLine("session");
    ASSERT_FALSE(host.waitFor(std::regex(R"(Player GUID Computed .*Ann)"), kWait).empty());
    player.writeLine("Dl");
    const std::string notice =
        "qvplayer: AWARNING: ^7QV Kicks for Non-standard Characters and All QV Restrictions on this Server";
    EXPECT_FALSE(player.waitFor("qvplayer: K3", kWait).empty()) << player.transcript();
    EXPECT_FALSE(player.waitFor(notice, kWait).empty()) << player.transcript();
    player.drain(1000);
    EXPECT_EQ(player.count(std::regex(R"(qvplayer: BB.*)")), 0) << "the walk waits a minute";

    // The next entry is due 10 s after the answer: the skip waits for the
    // answer to be in, so that the module's clock moves on after it.
    auto skipAfterAnswer = [&](const char* seconds) {
        host.drain(500);
        host.writeLine(std::string("clock_skip ") + seconds);
    };
    host.writeLine("clock_skip 60");
    const std::regex query(R"(qvplayer: BB.*)");
    ASSERT_TRUE(player.waitForCount(query, 1, kWait)) << player.transcript();
    // Each answer moves the walk on, over the deleted entry; an unanswered
    // entry would be asked again instead, and given up after four tries.
    for (int n = 2; n <= 6; ++n) {
        skipAfterAnswer("11");
        ASSERT_TRUE(player.waitForCount(query, n, kWait)) << player.transcript();
    }
    std::vector<std::string> asked;
    for (const std::string& line : player.lines())
        if (std::regex_match(line, query)) asked.push_back(line.substr(strlen("qvplayer: ")));
    EXPECT_EQ(asked, (std::vector<std::string>{"BBcl_maxfps", "BBrate", "BBcl_maxfps", "BBrate", "BBcl_maxfps",
                                               "BBrate"}));
    host.drain(1000);

    EXPECT_EQ(player.count(Process::literal(notice)), 1) << "the notice once per connection";
    EXPECT_EQ(host.count(std::regex(R"(.*Malfunctioning.*)")), 0) << host.transcript();
    player.writeLine("leave");
    EXPECT_EQ(player.wait(kWait), 0);
    quitHost();
}

}  // namespace
