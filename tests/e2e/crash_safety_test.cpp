// qvhost killed with SIGKILL while its console keeps it writing (the
// configuration, bans and rcon filters), then started again on the same
// home: every file is its old or its new self, never a part, and loads.
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

constexpr char kOldCfg[] = "qv_sv_lan 1\r\n";

// The lines of a journal that end in their line end, and whether any
// text follows the last of them.
int wholeLines(const std::string& text, bool* tornTail) {
    int n = 0;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        if (nl > at + 1) ++n;
    *tornTail = at < text.size();
    return n;
}

bool oldOrWholeConfig(const std::string& text) {
    if (text == kOldCfg) return true;
    const std::string tail = "qv_sv_cvarempty\r\n";
    return text.compare(0, 10, ";Auto Gene") == 0 && text.size() > tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

using CrashSafety = HostTest;

TEST_F(CrashSafety, AHostKilledWhileItWritesFindsEveryFileOldOrNewAndLoads) {
    startHost({"--players", "0"});
    // Typed far ahead of what the frames run, so the kill lands mid-work.
    for (int i = 0; i < 400; ++i) {
        char guid[40];
        snprintf(guid, sizeof guid, "%032d", i);
        host.writeLine("qv_sv_WriteCfg");
        host.writeLine(std::string("qv_sv_BanGuid ") + guid + " name 10.1.2.3 reason");
        host.writeLine("qv_sv_Rcon 10 command" + std::to_string(i));
    }
    ASSERT_TRUE(host.waitForCount(std::regex("Config File written to .*"), 30, kWait));
    host.signal(SIGKILL);
    host.wait(kWait);

    const std::string qv = home + "/qv/";
    std::string cfg = readFile(qv + "qvsv.cfg");
    EXPECT_TRUE(oldOrWholeConfig(cfg)) << cfg;
    std::string logCfg = readFile(qv + "qvsvlog.cfg");
    EXPECT_NE(logCfg.find("qv_sv_LogPort"), std::string::npos) << logCfg;
    bool bansTorn = false, rconTorn = false;
    int bans = wholeLines(readFile(qv + "qvbans.dat"), &bansTorn);
    int filters = wholeLines(readFile(qv + "qvrcon.dat"), &rconTorn);
    EXPECT_GE(bans, 1);
    EXPECT_GE(filters, 1);
    std::cout << "killed after " << bans << " bans and " << filters << " filters of 400"
              << (bansTorn || rconTorn ? ", a journal cut" : "") << "\n";

    // The home holds no LAN setting once qvsv.cfg is the module's own.
    if (cfg != kOldCfg) writeFile(qv + "qvsv.cfg", kOldCfg + cfg);
    Process again;
    ASSERT_TRUE(again.start({QVHOST_PATH, "--home", home, "--port", "0", "--fps", "100", "--no-web", "--players", "0"}));
    std::string rcon = again.waitFor(std::regex(R"(\d+ QV Rcon Filters? loaded from .*)"), kWait);
    EXPECT_EQ(rcon.substr(0, rcon.find(' ')), std::to_string(filters)) << rcon;
    ASSERT_FALSE(again.waitFor(std::regex("qvhost: players join on UDP port .*"), kWait).empty());
    again.writeLine("qv_sv_BanList");
    std::string listed = again.waitFor(std::regex(R"(End of Ban List \(\d+ of \d+ displayed\))"), kWait);
    EXPECT_EQ(listed, "End of Ban List (" + std::to_string(bans) + " of " + std::to_string(bans) + " displayed)");
    again.writeLine("quit");
    EXPECT_EQ(again.wait(kWait), 0) << again.transcript();
}

}  // namespace
