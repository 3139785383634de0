// The reservation service's commands ('Y') and the remote log server's
// packets ('L'), as the game hands on datagrams from outside: from no
// player's slot.
#include "base/host_cache.h"
#include "base/print.h"
#include "client_channel_fixture.h"
#include "log_server.h"

namespace {

class ReservationCommandTest : public ClientChannelTest {
protected:
    // Keeps only the Cmd_Exec arguments, in the order of the calls. Other engine calls do not show
    // here, so a test that allows none at all has to check engine.calls itself.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& c : engine.calls)
            if (c.name == "Cmd_Exec") out.push_back(c.argument);
        return out;
    }
};

// The asterisks are literal text: a refused key is not repeated on the console, whatever was sent.
const char kDiscarded[] = "WTQ Server Packet Discarded due to incorrect Local Key [*****]";

// The key must match as a whole word and in case, while CMD matches in either case. What follows
// CMD runs with its inner blanks and line end kept; one leading quote is dropped, so `"say a b"
// tail` runs as `say a b" tail`. An empty local key entitles nobody, not even a sender who gives
// an empty quoted key.
TEST_F(ReservationCommandTest, TheKeyEntitlesAndCmdRunsTheRestOfTheText) {
    struct Case {
        const char* key;
        std::string text;
        std::vector<std::string> ran;
        std::vector<std::string> lines;
    } cases[] = {
        {"s3cr3t", "s3cr3t cmd qv_sv_KickLen 9", {"qv_sv_KickLen 9"}, {}},
        {"s3cr3t", "s3cr3t\tCmD\r\nsay  two  blanks\r\n", {"say  two  blanks\r\n"}, {}},
        {"s3cr3t", "s3cr3t CMD \"say a b\" tail", {"say a b\" tail"}, {}},
        {"s3cr3t", "\"s3cr3t\" CMD x", {"x"}, {}},
        {"s3cr3t", "s3cr3t CMD", {""}, {}},
        {"s3cr3t", "s3cr3t LIST all", {}, {"WTQ Server Packet Ignored ... Unknown Packet Type [LIST]"}},
        {"s3cr3t", "s3cr3t", {}, {"WTQ Server Packet Ignored ... Unknown Packet Type []"}},
        {"s3cr3t", "S3CR3T CMD qv_sv_KickLen 9", {}, {kDiscarded}},
        {"s3cr3t", "s3cr3tx CMD qv_sv_KickLen 9", {}, {kDiscarded}},
        {"s3cr3t", "s3cr3 CMD qv_sv_KickLen 9", {}, {kDiscarded}},
        {"s3cr3t", "", {}, {kDiscarded}},
        {"", "s3cr3t CMD qv_sv_KickLen 9", {}, {kDiscarded}},
        {"", "\"\" CMD qv_sv_KickLen 9", {}, {kDiscarded}},
        {"", "", {}, {kDiscarded}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key [" + std::string(c.key) + "] text [" + c.text + "]");
        // Without this the calls and console lines of earlier cases would count in this one.
        engine.clearRecords();
        trf(sv.qv_sv_localkey, sizeof sv.qv_sv_localkey, "%s", c.key);
        const std::string d = "QV_Y" + c.text;
        // Slot -1 marks a datagram from outside. The result is 1 for a wrong key too: a discarded
        // command counts as taken, not as refused.
        EXPECT_EQ(packet(-1, d), 1);
        EXPECT_EQ(commands(), c.ran);
        // The whole console is compared, so a command that runs must also leave no line behind.
        EXPECT_EQ(engine.console, c.lines);
        // Whole again when the handler is done.
        EXPECT_EQ(handled, d + std::string(1, '\0'));
    }
}

// From a player's slot the right key and a wrong one look the same: the packet is taken, nothing
// runs and no discard line is printed, so a player learns nothing about the key.
TEST_F(ReservationCommandTest, NothingRunsForAPlayerSlot) {
    trf(sv.qv_sv_localkey, sizeof sv.qv_sv_localkey, "%s", "s3cr3t");
    // The first and the last player slot.
    for (int slot : {0, 63}) {
        EXPECT_EQ(packet(slot, "QV_Ys3cr3t CMD qv_sv_KickLen 9"), 1);
        EXPECT_EQ(packet(slot, "QV_Ys3cr3x CMD qv_sv_KickLen 9"), 1);
    }
    // Checks every recorded call, not just commands(), so that other engine calls would show as
    // well.
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(engine.console.empty());
    // 64 is the first number past the player slots and is treated like -1. The datagram is the one
    // ignored in the loop, so the slot alone makes the difference.
    EXPECT_EQ(packet(64, "QV_Ys3cr3t CMD qv_sv_KickLen 9"), 1);
    EXPECT_EQ(commands(), std::vector<std::string>{"qv_sv_KickLen 9"});
}

// Gives each test a session number, which poll answers carry and config packets must echo, and a
// log address for the module to send to. The helpers then sort what was sent by destination and by
// first letter.
class LogServerPacketTest : public ClientChannelTest {
protected:
    void SetUp() override {
        ClientChannelTest::SetUp();
        sv.sessionNumber = 12345;
        trf(sv.qv_sv_LogAddr, sizeof sv.qv_sv_LogAddr, "%s", "127.0.0.1");
    }
    // Frees the host name table so that nothing held in it passes from one test to the next.
    void TearDown() override {
        tableFree(TrHostname);
        ClientChannelTest::TearDown();
    }
    // What reached the log server's address since the last call.
    std::vector<std::string> toLogServer() {
        // Datagrams bound elsewhere are left out of the result but cleared all the same, so a
        // caller cannot look for them afterwards.
        std::vector<std::string> out;
        for (const auto& d : flushAll())
            if (d.slot < 0 && d.address == "127.0.0.1" && d.port == 24389) out.push_back(d.bytes);
        engine.sent.clear();
        return out;
    }
    std::vector<std::string> pollAnswers() {
        std::vector<std::string> out;
        // This takes everything waiting for the log server, so reports that are not answers are
        // lost to later calls. An empty datagram is skipped, since index 0 of an empty string
        // reads as a zero byte.
        for (const auto& d : toLogServer())
            if (d[0] == 'R') out.push_back(d);
        return out;
    }
    int poll() { return packet(-1, "QV_LR"); }
};

// The wait must be longer than 30,000 ms: polls at 29,999 and 30,000 ms go unanswered and the one
// at 30,001 is answered. That also shows that an unanswered poll does not start the wait again.
TEST_F(LogServerPacketTest, PollIsAnsweredAtMostOnceIn30Seconds) {
    EXPECT_EQ(poll(), 1);
    auto answers = pollAnswers();
    // Must stop the test on a mismatch, because answers[0] is read below.
    ASSERT_EQ(answers, std::vector<std::string>{"R12345"});
    uint32_t session = 0;
    EXPECT_TRUE(qvhost::LogServer::readAnswer(answers[0], &session));
    EXPECT_EQ(session, 12345u);
    testctl::advanceMs(29999);
    poll();
    EXPECT_TRUE(pollAnswers().empty());
    testctl::advanceMs(1);
    poll();
    EXPECT_TRUE(pollAnswers().empty()) << "exactly 30,000 ms after the last answer";
    testctl::advanceMs(1);
    // Whatever follows the letter is not read.
    EXPECT_EQ(packet(-1, "QV_LR999 anything"), 1);
    EXPECT_EQ(pollAnswers(), std::vector<std::string>{"R12345"});
    EXPECT_TRUE(engine.console.empty());
}

// A poll that finds no address still starts the wait, so the next one, 1000 ms later, gets no
// answer although the address is set by then.
TEST_F(LogServerPacketTest, PollWithoutALogAddressSendsNothingAndStillWaits) {
    sv.qv_sv_LogAddr[0] = 0;
    poll();
    trf(sv.qv_sv_LogAddr, sizeof sv.qv_sv_LogAddr, "%s", "127.0.0.1");
    testctl::advanceMs(1000);
    poll();
    EXPECT_TRUE(pollAnswers().empty());
    // A name that does not resolve: nothing either.
    testctl::advanceMs(31000);
    trf(sv.qv_sv_LogAddr, sizeof sv.qv_sv_LogAddr, "%s", "nowhere.example");
    poll();
    // Looks at everything sent, because pollAnswers() would hide a datagram that went to some
    // other address.
    EXPECT_TRUE(flushAll().empty());
}

// A config packet is C, the session number, blanks and at least 32 hex digits. Hyphens within the
// number are skipped and digits past the 32nd are ignored; a wrong or missing number, a missing
// blank or only 31 digits leave the token as it was.
TEST_F(LogServerPacketTest, ConfigWithTheEchoedNumberSetsTheToken) {
    const std::string hex = "00112233445566778899aAbBcCdDeEfF";
    const unsigned char bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    struct Case {
        std::string text;
        bool taken;
        int badAt = -1;             // the one byte that differs from `bytes`
        unsigned char badValue = 0;
    } cases[] = {
        {"C12345 " + hex, true},
        {"C1-23--45   " + hex, true},
        {"C12345 " + hex + "0123", true},
        {"C12345 4Z" + hex.substr(2), true, 0, 0x04},
        {"C12345 Z4" + hex.substr(2), true, 0, 0x00},
        {"C12345 " + hex.substr(0, 30) + "g7", true, 15, 0x00},
        {"C12346 " + hex, false},
        {"C " + hex, false},
        {"C12345" + hex, false},
        {"C12345 " + hex.substr(0, 31), false},
        {"C12345", false},
        {"X12345 " + hex, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // None of the expected bytes is 0x5A, so a token left alone cannot be mistaken for one
        // that was written.
        memset(sv.logToken, 0x5A, sizeof sv.logToken);
        sv.logScramble = 0;
        EXPECT_EQ(packet(-1, "QV_L" + c.text), 1);
        EXPECT_EQ(sv.logScramble, c.taken ? 99999999 : 0);
        unsigned char want[16];
        if (c.taken) {
            memcpy(want, bytes, 16);
            // Each pair of digits is read up to the first character that is not hex: "4Z" gives
            // 0x04, while "Z4" and "g7" give 0x00. A bad pair spoils only its own byte and the
            // packet is still taken.
            if (c.badAt >= 0) want[c.badAt] = c.badValue;
        } else {
            memset(want, 0x5A, 16);
        }
        EXPECT_EQ(memcmp(sv.logToken, want, 16), 0);
        // The sender gets no reply in either case.
        EXPECT_TRUE(flushAll().empty());
    }
}

TEST_F(LogServerPacketTest, ReportsAfterTheTokenAreScrambledWithIt) {
    sv.enabled = 1;
    const std::string token = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    qvhost::LogServer server(token);
    qvhost::LogServer::Report r;
    sv_print(game, 1, "%s", "before the token");
    auto reports = toLogServer();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(server.readReport(reports[0], &r));
    EXPECT_FALSE(r.scrambled);
    EXPECT_EQ(r.text, "before the token");

    // The number must be the session number from SetUp, or the token would be refused and the next
    // report would go out plain.
    packet(-1, server.config(12345));
    // Comes between the two reports, once the module has the token, so that both ends change over
    // at the same point.
    server.tokenTaken();
    sv_print(game, 1, "%s", "after the token");
    reports = toLogServer();
    ASSERT_EQ(reports.size(), 1u);
    // Looks at the raw bytes, so that a report merely marked as scrambled would not pass.
    EXPECT_EQ(reports[0].find("after the token"), std::string::npos);
    ASSERT_TRUE(server.readReport(reports[0], &r));
    EXPECT_TRUE(r.scrambled);
    EXPECT_EQ(r.text, "after the token");
}

}  // namespace
