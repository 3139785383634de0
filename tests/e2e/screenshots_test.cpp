// A screenshot request typed on qvhost's console reaches the qvplayer
// programs over UDP, and each prints the request its client got.
#include <string>

#include "host_fixture.h"

namespace {

using ScreenshotsEndToEnd = HostTest;

TEST_F(ScreenshotsEndToEnd, GetSsReachesEveryPlayer) {
    startHost({"--players", "0"});
    Process alpha, beta;
    std::string alphaAt = join(alpha, "Alpha One");
    ASSERT_FALSE(alphaAt.empty());
    std::string betaAt = join(beta, "Beta");
    ASSERT_FALSE(betaAt.empty());
    // Joining one after the other fixes the slots, Alpha One in 1 and Beta in 2, which the numbers
    // below rely on.
    ASSERT_FALSE(host.waitFor("New Connection (slot #2) " + betaAt + " Beta", kWait).empty());

    // Sets the number of the next screenshot, so slot 1 gets 7 and slot 2 gets 8; the console pads
    // them to six digits.
    host.writeLine("qv_sv_SsNext 7");
    host.writeLine("qv_sv_GetSs");
    EXPECT_FALSE(host.waitFor("Screenshot 000007 Requested from 1  Alpha One", kWait).empty());
    EXPECT_FALSE(host.waitFor("Screenshot 000008 Requested from 2  Beta", kWait).empty());
    EXPECT_FALSE(host.waitFor("2 Screenshots Requested", kWait).empty());
    EXPECT_FALSE(alpha.waitFor(std::regex(R"(qvplayer: I0 \d+ 7 320 240 50 50 1)"), kWait).empty())
        << alpha.transcript();
    EXPECT_FALSE(beta.waitFor(std::regex(R"(qvplayer: I0 \d+ 8 320 240 50 50 1)"), kWait).empty())
        << beta.transcript();

    // One player by number; the other hears nothing more.
    host.writeLine("qv_sv_GetSs 2");
    // The first request was made moments ago, so the 30 second limit refuses this one and the
    // total is 0.
    EXPECT_FALSE(host.waitFor("Screenshot Request Ignored ... Less than 30 seconds have passed since last request.",
                              kWait)
                     .empty());
    EXPECT_FALSE(host.waitFor("0 Screenshots Requested", kWait).empty());
    quitHost();
    // Gives a stray second request time to arrive; without the pause a count of 1 would prove
    // little.
    alpha.drain(200);
    EXPECT_EQ(alpha.count(std::regex(R"(qvplayer: I.*)")), 1) << alpha.transcript();
    // The index page lists Beta's request under its padded number.
    EXPECT_NE(readFile(home + "/qv/svss/qvsvss.htm").find("000008</a> \"Beta\""), std::string::npos);
}

}  // namespace
