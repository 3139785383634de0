// A player's name claims: which are kept, and the requests that go to the
// name-registration service.
#include "base/service_hosts.h"
#include "base/tables.h"
#include "client_messages_fixture.h"
#include "interpose.h"

namespace {

class NameClaimTest : public ClientMessageTest {
protected:
    // The host cache keeps what it resolved for the life of the process.
    static void forgetHosts() {
        tableFree(TrHostname);
        TrHostname.growMin = 4;
    }
    void SetUp() override {
        ClientMessageTest::SetUp();
        forgetHosts();
        testctl::setResolver([](const std::string& h) { return h == QV_NAMEREG_HOST ? "192.0.2.9" : ""; });
    }
    void TearDown() override {
        testctl::clearResolver();
        forgetHosts();
        ClientMessageTest::TearDown();
    }
    stSvSlot& ann(const char* name = "^1[XY]^7Al") {
        stSvSlot& s = player(1);
        trf(s.name, sizeof s.name, "%s", name);
        return s;
    }
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        for (const auto& d : flushAll())
            if (d.slot < 0 && d.address == "192.0.2.9" && d.port == 24360) out.push_back(d.bytes);
        engine.sent.clear();
        return out;
    }
    std::string records(int slot) const {
        std::string out;
        for (const stSvNameReg& r : sv.slots[slot].nameReg)
            out += std::string(r.name) + "|" + r.token + "|" + r.status + "|" + std::to_string(r.number) + ";";
        return out;
    }
};

TEST_F(NameClaimTest, ATagAndANameThatHoldSendOneRequestEach) {
    ann();
    const std::string m = "R\"[XY]\" \"tok123\" 0 \"Bob\" t2 1";
    EXPECT_EQ(message(1, m), 1);
    EXPECT_EQ(buffer.substr(0, m.size()), m);  // the text is put back
    EXPECT_EQ(requests(), std::vector<std::string>{withNul("KRNR \"1 0\" \"[XY]Al\" \"[XY]\" \"tok123\"")});
    EXPECT_EQ(records(1), "[XY]|tok123|Unconfirmed \"[XY]\"|-1;|||0;|||0;");
}

TEST_F(NameClaimTest, ClaimsThatHoldAndThoseThatDoNot) {
    const std::string n31(31, 'n');
    struct Case {
        std::string name;
        std::string msg;
        std::string kept;  // the claimed names of the records, '|' between
    } cases[] = {
        {"Al", "R Al t 10", "Al||"},
        {"Al", "R Al t 1x", "Al||"},
        {"Al", "R l t \"\"", "l||"},
        {"Al", "R l t 1", "||"},           // a whole name must be the whole name
        {"Al", "R al t 0", "||"},          // case is kept
        {"Al", "R \"\" t 0 A t 0", "A||"},  // an empty claim is skipped
        {"Al", "R A a 0 l b 0 Al c 1 A d", "A|l|Al"},
        {"Al", "R A", "A||"},              // a short last triple reads as empty texts
        {n31 + "x", "R " + n31 + "x t 1", "||"},
        {n31 + "x", "R " + n31 + " t 1", n31 + "||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        restart();
        ann(c.name.c_str());
        message(1, c.msg);
        std::string kept;
        for (int k = 0; k < 3; ++k) kept += std::string(k ? "|" : "") + sv.slots[1].nameReg[k].name;
        EXPECT_EQ(kept, c.kept);
        int filled = 0;
        for (const stSvNameReg& r : sv.slots[1].nameReg) filled += r.status[0] != 0;
        EXPECT_EQ(requests().size(), (size_t)filled);
    }
}

TEST_F(NameClaimTest, ASecondMessageClearsTheRecordsAndTokensCannotBreakTheRequest) {
    ann();
    message(1, "R [XY] tok 0");
    message(1, "R");
    EXPECT_EQ(records(1), "|||0;|||0;|||0;");
    requests();
    message(1, "R [XY] \"a'b\" 0 Al x\"y 0");
    EXPECT_EQ(sv.slots[1].nameReg[1].token, std::string("x'y"));
    auto r = requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1], withNul("KRNR \"1 1\" \"[XY]Al\" \"Al\" \"x'y\""));
    message(1, "R " + std::string(40, 'A') + " " + std::string(40, 't') + " 0");
    EXPECT_TRUE(requests().empty());  // the claim is not in the name
}

TEST_F(NameClaimTest, NoRequestWhenTheServiceDoesNotResolve) {
    testctl::setResolver([](const std::string&) { return ""; });
    ann();
    message(1, "R [XY] tok123 0");
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(records(1), "[XY]|tok123|Unconfirmed \"[XY]\"|-1;|||0;|||0;");
}

}  // namespace
