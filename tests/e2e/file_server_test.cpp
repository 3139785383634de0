// qvhost and qvfileserver as separate programs on loopback: the module's
// first pattern poll goes to the security server that qvsv.db names, and
// its answer comes back over UDP.
#include <regex>

#include "host_fixture.h"

#ifndef QVFILESERVER_PATH
#error "QVFILESERVER_PATH names the built stand-in file server"
#endif

namespace {

class FileServerE2e : public HostTest {
protected:
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "qvfileserver said:\n" << files.transcript();
        HostTest::TearDown();
    }
    Process files;
};

TEST_F(FileServerE2e, TheFirstPatternPollBringsASuspensionThatTheCommandLifts) {
    std::string folder = home + "/served";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeFile(folder + "/qvpat.1", "<p> ! 20000 5 1 150\r\n" + std::string(3000, '-') + "\r\n<p> x 5 0 1 1\r\n");
    ASSERT_TRUE(files.start({QVFILESERVER_PATH, "--folder", folder, "--port", "0", "--deflate"}));
    std::smatch m;
    std::regex serving(R"(qvfileserver: serving .* on 127\.0\.0\.2:(\d+))");
    std::string line = files.waitFor(serving, kWait);
    ASSERT_TRUE(std::regex_match(line, m, serving)) << line;
    // The security server we name, and no LAN mode, so that it is asked.
    writeFile(home + "/qv/qvsv.db", "<p> S 2 127.0.0.2 " + std::string(m[1]) + " 0\r\n");
    writeFile(home + "/qv/qvsv.cfg", "");
    startHost({"--players", "1"});
    const std::string suspended =
        "Kicking for new violations has been temporarily disabled per QV Master Servers - use the qv_sv_enablekicks "
        "command to manually re-enable kicks.";
    EXPECT_FALSE(host.waitFor(suspended, kWait).empty());
    EXPECT_FALSE(files.waitFor(std::regex(R"(qvfileserver: 127\.0\.0\.1:\d+ asked for qvpat\.1: \d+ datagrams)"), kWait)
                     .empty());
    host.writeLine("QV_SV_ENABLEKICKS");
    EXPECT_FALSE(host.waitFor("qv_sv_enablekicks: Kicking for violations is now enabled", kWait).empty());
    quitHost();
    files.closeInput();
    EXPECT_EQ(files.wait(kWait), 0);
}

}  // namespace
