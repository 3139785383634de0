// qvhost and qvplayer as separate programs on loopback: a player whose
// client scrambles its messages gets its key from the client-support
// plug-in's stand-in, and from then on reads the module's texts with it,
// while a plain player reads his plainly.
#include <unistd.h>

#include "host_fixture.h"

#ifndef QVCLS_PATH
#error "QVCLS_PATH names the built stand-in of the client-support plug-in"
#endif

namespace {

using ClientChannelE2e = HostTest;

// Not the server host, whom the module never removes.
constexpr char kPlayerAddress[] = "127.0.0.2";

TEST_F(ClientChannelE2e, ScrambledPlayerReadsTheModulesTextsWithItsKey) {
    writeFile(home + "/qv/qvcls.so", readFile(QVCLS_PATH));
    writeFile(home + "/qv/qvcls.key", "e2e-Key!");
    startHost({"--players", "0"});
    const std::regex connected(R"(New Connection \(slot #\d+\) 127\.0\.0\.2:\d+ .*)");

    Process alpha, beta;
    ASSERT_TRUE(alpha.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Alpha", "--local-address", kPlayerAddress,
                             "--framing", "scrambled", "--key", "e2e-Key!"}));
    ASSERT_TRUE(host.waitForCount(connected, 1, kWait));
    ASSERT_TRUE(beta.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", "Beta", "--local-address", kPlayerAddress,
                            "--framing", "plain", "--session", "0A0B0C0D"}));
    ASSERT_TRUE(host.waitForCount(connected, 2, kWait));

    alpha.writeLine("Vhello");
    std::string requests;
    for (int waited = 0; waited < kWait && requests.empty(); waited += 50) {
        usleep(50000);
        requests = readFile(home + "/qv/qvcls.req");
    }
    EXPECT_EQ(requests.compare(0, 13, "game=0 op=12 "), 0) << requests;

    host.writeLine("QV_SV_SAY 0 keys are in");
    EXPECT_FALSE(alpha.waitFor("qvplayer: [scrambled] A^3ADMIN: keys are in", kWait).empty()) << alpha.transcript();
    EXPECT_FALSE(beta.waitFor("qvplayer: A^3ADMIN: keys are in", kWait).empty()) << beta.transcript();
    alpha.writeLine("leave");
    EXPECT_EQ(alpha.wait(kWait), 0);
    beta.writeLine("leave");
    EXPECT_EQ(beta.wait(kWait), 0);
    quitHost();
}

}  // namespace
