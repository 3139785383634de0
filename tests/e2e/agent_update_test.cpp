// qvhost and qvfileserver on loopback: an agent set that the security
// records advertise and the file server holds becomes the loaded agent.
#include <stdio.h>

#include <regex>

#include "host_fixture.h"

#if !defined(QVFILESERVER_PATH) || !defined(QVMKUPDATE_PATH) || !defined(QVAGS5_PATH)
#error "the file server, the update-file maker and the agent of version 5 are named by the build"
#endif

namespace {

constexpr int kDownloadWait = 30000;  // three files, about ten seconds apart

class AgentUpdateE2e : public HostTest {
protected:
    void TearDown() override {
        // Runs before the base TearDown, which adds qvhost's transcript on failure and then
        // removes the home, served folder included.
        if (HasFailure()) ADD_FAILURE() << "qvfileserver said:\n" << files.transcript();
        HostTest::TearDown();
    }
    Process files;
};

TEST_F(AgentUpdateE2e, QvSvUpdateBringsTheServedAgentIntoTheBanner) {
    std::string folder = home + "/served";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/htm").c_str(), 0755), 0);
    writeFile(folder + "/htm/wa000005.htm", "Not Yet Supported");
    writeFile(folder + "/htm/ma000005.htm", "Not Yet Supported");
    std::smatch m;
    // The maker writes the update file and prints one line with its size and two digests in hex;
    // the three captures are what the L record must advertise.
    std::string made = firstLine(std::string(QVMKUPDATE_PATH) + " " + QVAGS5_PATH + " " + folder + "/htm/la000005.htm");
    ASSERT_TRUE(std::regex_match(made, m, std::regex(R"(size ([0-9A-F]+) digests ([0-9A-F]{32}) ([0-9A-F]{32}))")))
        << made;
    // Built before m is matched again for the port, which would overwrite these captures.
    std::string entryL = "<p> F A L 5 " + std::string(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]) + "\r\n";
    // sha256sum prints the digest and then the file name, so just the first 64 characters go into
    // qvallow.dat.
    std::string sha = firstLine("sha256sum " + std::string(QVAGS5_PATH));
    ASSERT_GE(sha.size(), 64u);
    writeFile(home + "/qv/qvallow.dat", sha.substr(0, 64) + " agent 5\r\n");

    ASSERT_TRUE(files.start({QVFILESERVER_PATH, "--folder", folder, "--port", "0"}));
    std::regex serving(R"(qvfileserver: serving .* on 127\.0\.0\.2:(\d+))");
    std::string line = files.waitFor(serving, kWait);
    ASSERT_TRUE(std::regex_match(line, m, serving)) << line;
    const std::string port = m[1];
    const std::string zeros(32, '0');
    // Both the S and the M record point at the one file server. Of the three F records, L alone
    // carries a measured size and digests; W and M, whose files hold a short text, give 0 and
    // zeros.
    writeFile(home + "/qv/qvsv.db", "<p> S 2 127.0.0.2 " + port + " 0\r\n<p> M 127.0.0.2 " + port + "\r\n" +
                                        "<p> F A W 5 0 " + zeros + " " + zeros + "\r\n" + entryL + "<p> F A M 5 0 " +
                                        zeros + " " + zeros + "\r\n");
    // Replaces the fixture's qvsv.cfg, whose LAN setting would keep the module from fetching
    // files; it has to happen before startHost.
    writeFile(home + "/qv/qvsv.cfg", "");
    startHost({"--players", "1"});
    host.writeLine("qv_sv_Update");
    // Each file gets the full kDownloadWait of its own, so a slow run may take up to 90 seconds
    // here.
    for (const char* name : {"htm/wa000005.htm", "htm/la000005.htm", "htm/ma000005.htm"})
        EXPECT_FALSE(host.waitFor(std::string("Received Download File: ") + name, kDownloadWait).empty()) << name;
    EXPECT_FALSE(host.waitFor(std::regex(R"(.*Quorvane Server \(v1\.072 \| A5 .*)"), kWait).empty());
    quitHost();
    files.closeInput();
    EXPECT_EQ(files.wait(kWait), 0);
}

}  // namespace
