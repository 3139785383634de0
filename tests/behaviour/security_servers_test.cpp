#include "module_fixture.h"
#include "security_hosts.h"

namespace {

class SecurityServers : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        resolveSecurityHosts();
    }
    // The file requests sent so far, forgetting every other datagram.
    std::vector<qvhost::Datagram> requests() {
        std::vector<qvhost::Datagram> out;
        for (const auto& d : engine.sent)
            if (d.bytes.compare(0, 5, "key \"") == 0) out.push_back(d);
        engine.sent.clear();
        return out;
    }
};

TEST_F(SecurityServers, AFreshHomeGetsTheBuiltInServersAndAPlayerBringsThePatternPolls) {
    load();
    for (int i = 0; i < 8; ++i) frame();
    std::string db = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";
    for (int i = 1; i <= 4; ++i)
        db += "<p> S " + std::to_string(i + 1) + " SEC" + std::to_string(i) + ".QUORVANE.NET 24305 0\r\n";
    EXPECT_EQ(readFile(qvHome() + "qvsv.db"), db);
    EXPECT_TRUE(requests().empty()) << "no poll before a player is seen";

    engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
    for (int i = 0; i < 8; ++i) frame();
    std::vector<qvhost::Datagram> sent = requests();
    ASSERT_EQ(sent.size(), 4u);
    const std::string tail = "\" file \"qvpat.1\" header \"\xFF\xFF\xFF\xFFQV_S\" rate \"1\"" + std::string(1, '\0');
    const std::string key = sent[0].bytes.substr(5, sent[0].bytes.size() - 5 - tail.size());
    EXPECT_GE(key.size(), 8u);
    EXPECT_LE(key.size(), 15u);
    EXPECT_EQ(key.find('"'), std::string::npos);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].bytes, "key \"" + key + tail) << "one transfer key for every request";
        EXPECT_EQ(sent[i].address, "10.9.0." + std::to_string(i + 1));
        EXPECT_EQ(sent[i].port, 24305);
    }
    EXPECT_EQ(testctl::resolverCalls(), 4 + 2) << "the security hosts once each, and the two service hosts";
}

}  // namespace
