// A player's name claims: which are kept, and the requests that go to the
// name-registration service.
#include "base/service_hosts.h"
#include "base/tables.h"
#include "client_messages_fixture.h"
#include "base/clock.h"
#include "interpose.h"

namespace {

class NameClaimTest : public ClientMessageTest {
protected:
    // The host cache keeps what it resolved for the life of the process.
    static void forgetHosts() {
        // An address resolved in one test would answer for the next, and the test of a service
        // that does not resolve would then still see requests.
        tableFree(TrHostname);
        TrHostname.growMin = 4;
    }
    void SetUp() override {
        ClientMessageTest::SetUp();
        forgetHosts();
        // Only the registration host has an address. Other names give an empty text, so a request
        // sent to a wrong host does not reach the filter in requests().
        testctl::setResolver([](const std::string& h) { return h == QV_NAMEREG_HOST ? "192.0.2.9" : ""; });
    }
    void TearDown() override {
        testctl::clearResolver();
        forgetHosts();
        ClientMessageTest::TearDown();
    }
    // The default name carries colour codes. Claims are compared with the stripped text "[XY]Al",
    // which is also what the requests carry.
    stSvSlot& ann(const char* name = "^1[XY]^7Al") {
        stSvSlot& s = player(1);
        trf(s.name, sizeof s.name, "%s", name);
        return s;
    }
    // A negative slot marks a datagram to an outside address instead of a player. Sent records are
    // cleared, so each call returns only what is new.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        for (const auto& d : flushAll())
            if (d.slot < 0 && d.address == "192.0.2.9" && d.port == 24360) out.push_back(d.bytes);
        engine.sent.clear();
        return out;
    }
    // Each record prints as name, token, status and number, so an unused one reads "|||0;".
    std::string records(int slot) const {
        std::string out;
        for (const stSvNameReg& r : sv.slots[slot].nameReg)
            out += std::string(r.name) + "|" + r.token + "|" + r.status + "|" + std::to_string(r.number) + ";";
        return out;
    }
};

TEST_F(NameClaimTest, ATagAndANameThatHoldSendOneRequestEach) {
    ann();
    // Claims come in threes: name, token and a number that is 0 for a part of the name or 1 for
    // the whole. "[XY]" is a part of "[XY]Al" and stays, while Bob is not the whole name and is
    // dropped.
    const std::string m = "R\"[XY]\" \"tok123\" 0 \"Bob\" t2 1";
    EXPECT_EQ(message(1, m), 1);
    EXPECT_EQ(buffer.substr(0, m.size()), m);  // the text is put back
    // The leading "1 0" is the slot and the record, which the service's answer repeats so that it
    // can be matched.
    EXPECT_EQ(requests(), std::vector<std::string>{withNul("KRNR \"1 0\" \"[XY]Al\" \"[XY]\" \"tok123\"")});
    // The number -1 marks a claim that waits for its answer.
    EXPECT_EQ(records(1), "[XY]|tok123|Unconfirmed \"[XY]\"|-1;|||0;|||0;");
}

TEST_F(NameClaimTest, ClaimsThatHoldAndThoseThatDoNot) {
    const std::string n31(31, 'n');
    // Kept claims fill the three records from the front without gaps, and a fourth is dropped. The
    // player's name counts with 31 characters: of a name of 32, the first 31 hold as the whole
    // name and all 32 do not.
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
        // A filled record has a status text, and each must have led to exactly one request.
        EXPECT_EQ(requests().size(), (size_t)filled);
    }
}

TEST_F(NameClaimTest, ASecondMessageClearsTheRecordsAndTokensCannotBreakTheRequest) {
    ann();
    message(1, "R [XY] tok 0");
    message(1, "R");
    EXPECT_EQ(records(1), "|||0;|||0;|||0;");
    // The request of the first message is taken away here, so that the two counted below belong to
    // the next one.
    requests();
    // A double quote inside a token would end the quoted argument of the request early, so it is
    // turned into a single quote.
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
    // The claim is still recorded as unconfirmed; only the request is left out.
    EXPECT_EQ(records(1), "[XY]|tok123|Unconfirmed \"[XY]\"|-1;|||0;|||0;");
}

}  // namespace

namespace {

class NameReplyTest : public NameClaimTest {
protected:
    // The reply as the game hands outside datagrams over: from slot -1.
    int reply(const std::string& text) { return packet(-1, "QV_R" + text); }
};

TEST_F(NameReplyTest, TheRightTokenConfirmsAndANegativeNumberFrees) {
    stSvSlot& s = ann();
    trf(s.guid, sizeof s.guid, "%s", "0123456789abcdef0123456789ab0a01");
    message(1, "R \"[XY]\" \"tok123\" 0 \"[XY]\" tok2 0");
    requests();
    // The token differs from the one sent with the claim. The packet counts as handled, but it
    // prints nothing and the record keeps its -1.
    EXPECT_EQ(reply("\"1 0\" 12 \"Clan X\" other"), 1);
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(s.nameReg[0].number, -1);
    const std::string m = "\"1 0\" 12 \"Clan X\" tok123";
    EXPECT_EQ(reply(m), 1);
    EXPECT_EQ(handled.substr(4, m.size()), m);  // the text is put back
    EXPECT_EQ(engine.console, std::vector<std::string>{"0a01 ^1[XY]^7Al (slot 2) *REGISTERED \"[XY]\"(12) Clan X"});
    EXPECT_EQ(s.nameReg[0].number, 12);
    EXPECT_EQ(std::string(s.nameReg[0].status), "Clan X");
    // The time is set 70 s into the past, not to the present.
    EXPECT_EQ(elapsedMs(localClockMs(), s.protNameMs) / 1000, 70);
    engine.console.clear();
    // A negative number clears status and number but keeps name and token, which is why the next
    // reply can confirm the same record again.
    reply("\"1 0\" -5 x tok123");
    EXPECT_EQ(engine.console,
              std::vector<std::string>{"0a01 ^1[XY]^7Al (slot 2) Supplied INVALID QV Name Registration Information"});
    EXPECT_EQ(records(1).substr(0, 15), "[XY]|tok123||0;");
    reply("\"1 0\" 99999999999 y tok123");  // too large for 32 bits: still confirmed
    // The number is held at the largest 32-bit value instead of wrapping to a negative one, which
    // would read as a refusal.
    EXPECT_EQ(s.nameReg[0].number, INT32_MAX);
}

TEST_F(NameReplyTest, RepliesThatNameNoRecordOrCarryOddStatus) {
    const std::string c100(100, 'c');
    // Slot 64 and record 3 are out of range, and a record without a token accepts no reply, not
    // even one with a token. An empty status becomes a dot, a long one is cut to 80 characters,
    // and CR and LF become a dot each.
    struct Case {
        std::string text;
        int index;  // the record that changes, or -1
        std::string status;
    } cases[] = {
        {"1 7 \"S\" t0", 0, "S"},               // unquoted: index 0
        {"\"64 0\" 7 S t0", -1, ""},
        {"\"1 3\" 7 S t3", -1, ""},
        {"\"1 1\" 7 S", -1, ""},                // no token
        {"\"1 2\" 7 S t2", -1, ""},             // record without a token
        {"\"1 1\" 7 \"\" t1", 1, "."},
        {"\"1 1\" 7 " + c100 + " t1", 1, std::string(80, 'c')},
        {"\"1 1\" 7 \"a\r\nb\" t1", 1, "a..b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        restart();
        stSvSlot& s = ann();
        trf(s.nameReg[0].token, sizeof s.nameReg[0].token, "%s", "t0");
        trf(s.nameReg[1].token, sizeof s.nameReg[1].token, "%s", "t1");
        // A copy of the whole slot, so that the records not named can be compared byte by byte,
        // tokens included.
        stSvSlot before = s;
        EXPECT_EQ(reply(c.text), 1);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            if (k == c.index) {
                EXPECT_EQ(std::string(s.nameReg[k].status), c.status);
                EXPECT_EQ(s.nameReg[k].number, 7);
            } else {
                EXPECT_EQ(memcmp(&before.nameReg[k], &s.nameReg[k], sizeof s.nameReg[k]), 0);
            }
        }
    }
}

}  // namespace
