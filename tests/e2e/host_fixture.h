// qvhost started as its own program for an end-to-end test, with a home
// directory of its own, and qvplayer programs that join it.
#ifndef QV_TEST_E2E_HOST_FIXTURE_H
#define QV_TEST_E2E_HOST_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "module_files.h"
#include "process.h"

#ifndef QVHOST_PATH
#error "QVHOST_PATH and QVPLAYER_PATH name the built programs"
#endif

constexpr int kWait = 10000;  // generous: sanitizer builds are slow to start

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = makeTempDir("qve2e");
        ASSERT_FALSE(home.empty());
        // A machine without a name service would hold the start-up for seconds
        // on the lookups of the service's hosts; LAN mode makes none.
        ASSERT_EQ(mkdir((home + "/qv").c_str(), 0755), 0);
        writeFile(home + "/qv/qvsv.cfg", "qv_sv_lan 1\r\n");
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "qvhost said:\n" << host.transcript();
        removeTree(home);
    }

    // Starts qvhost and learns its player port.
    void startHost(std::vector<std::string> extra) {
        // The web tool stays off unless a test turns it on.
        std::vector<std::string> argv = {QVHOST_PATH, "--home", home, "--port", "0", "--fps", "100", "--no-web"};
        // The tests that want plug-ins put their own, unless they ask for qvhost's.
        if (!standInPlugins) argv.push_back("--no-plugins");
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(host.start(argv));
        std::smatch m;
        std::string line = host.waitFor(std::regex(R"(qvhost: players join on UDP port (\d+) .*)"), kWait);
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(qvhost: players join on UDP port (\d+) .*)"))) << line;
        port = m[1];
    }

    // Starts a player and returns its address once it is in.
    std::string join(Process& p, const std::string& name, const std::string& localPort = "0") {
        EXPECT_TRUE(p.start({QVPLAYER_PATH, "--by-hand", "--port", port, "--name", name, "--guid", "00FF00FF00FF00FF00FF00FF00FF00FF",
                             "--local-port", localPort}));
        std::string line = p.waitFor(std::regex(R"(qvplayer: joined slot #\d+ as .*)"), kWait);
        std::smatch m;
        if (!std::regex_match(line, m, std::regex(R"(qvplayer: joined slot #\d+ as (.*))"))) {
            ADD_FAILURE() << name << " did not join:\n" << p.transcript();
            return std::string();
        }
        return m[1];
    }

    std::string localPortOf(const std::string& address) { return address.substr(address.rfind(':') + 1); }

    void quitHost() {
        host.writeLine("quit");
        EXPECT_EQ(host.wait(kWait), 0);
        EXPECT_FALSE(host.waitFor("qvhost: stopped", 0).empty());
    }

    std::string home;
    std::string port;
    Process host;
    bool standInPlugins = false;
};

#endif
