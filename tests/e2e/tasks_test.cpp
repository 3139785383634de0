// A scheduled administrator text, from the qvhost console to the players'
// screens over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host_fixture.h"

namespace {

using ScheduledSay = HostTest;

long long msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(ScheduledSay, ReachesThePlayersOnTime) {
    startHost({"--players", "0"});
    // A player gives up after 5 s without an answer; a loaded machine can
    // take that long over the module's start-up (it resolves host names).
    ASSERT_FALSE(host.waitFor(std::regex(R"(Game Version \[.*\])"), 3 * kWait).empty());
    Process alpha, beta;
    ASSERT_FALSE(join(alpha, "Alpha").empty());
    ASSERT_FALSE(join(beta, "Beta").empty());
    ASSERT_FALSE(host.waitFor(std::regex(R"(New Connection \(slot #2\) .* Beta)"), kWait).empty());

    auto sent = std::chrono::steady_clock::now();
    host.writeLine("QV_SV_TASK 2 0 \"QV_SV_SAY 0 Server restarts soon\"");
    ASSERT_FALSE(host.waitFor("QV Scheduled Task Added: 2 0 QV_SV_SAY 0 Server restarts soon", kWait).empty());
    const std::string said = "qvplayer: A^3ADMIN: Server restarts soon";
    ASSERT_FALSE(alpha.waitFor(said, kWait).empty()) << alpha.transcript();
    long long alphaMs = msSince(sent);
    ASSERT_FALSE(beta.waitFor(said, kWait).empty()) << beta.transcript();
    // Timed from before the line was typed, so a loaded machine only adds to
    // it. The clock takes its seconds and its milliseconds from two readings,
    // so a 2 s task may fall due up to a second early, never at once.
    EXPECT_GE(alphaMs, 1000);
    EXPECT_LE(alphaMs, 6000);
    EXPECT_FALSE(host.waitFor("Running QV Scheduled Task (slot #1) QV_SV_SAY 0 Server restarts soon", kWait).empty());

    // A repeating text to one player only.
    host.writeLine("QV_SV_TASK 0 1 \"QV_SV_SAY 1 tick\"");
    EXPECT_TRUE(alpha.waitForCount(Process::literal("qvplayer: A^3ADMIN: tick"), 3, kWait)) << alpha.transcript();
    beta.drain(300);
    EXPECT_EQ(beta.count(Process::literal("qvplayer: A^3ADMIN: tick")), 0);
    EXPECT_EQ(alpha.count(Process::literal(said)), 1) << "a one-shot runs once";
    quitHost();
}

}  // namespace
