// Violations a player's client module detects ('K'), the report context
// ('R') and the collector datagram that carries both.
#include "client_queries_fixture.h"
#include "protocol/collector.h"
#include "supervision/chores.h"
#include "supervision/pattern_requests.h"

namespace {

// The two GUIDs differ only in their last four characters, so a report that names the wrong player
// shows up in the comparison.
const char kGuidA[] = "0123456789abcdef0123456789abaaaa";
const char kGuidB[] = "0123456789abcdef0123456789abbbbb";

// Sets up a known collector header and gives the tests a way to run one slot's turn and to pick
// out the collector's datagrams.
class ClientViolationTest : public ClientQueryTest {
protected:
    void SetUp() override {
        ClientQueryTest::SetUp();
        // Fills exactly 16 bytes, four of 0xFF and then twelve characters, with no NUL.
        for (int i = 0; i < 16; ++i) sv.instanceHeader[i] = (unsigned char)(i < 4 ? 0xFF : "\xff\xff\xff\xffQV_G12345678"[i]);
    }
    // The pulse turn of one slot.
    void pulseTurn(int slot) {
        // The chores move on to the next slot before working, so the index is set one short.
        sv.pulseSlot = slot - 1;
        sv_doClientRelatedChores(game, localClockMs());
    }
    std::vector<qvhost::Datagram> collectorDatagrams() {
        std::vector<qvhost::Datagram> out;
        // A negative slot marks a datagram that goes to no player. The port then separates the
        // collector from other servers.
        for (const auto& d : flushAll())
            if (d.slot < 0 && d.port == QV_COLLECTOR_PORT) out.push_back(d);
        // Empties the record so that the next call returns only what was sent after this one.
        engine.sent.clear();
        return out;
    }
};

// The accepted class becomes the code class * 10000 + 33, so 7 gives 70033. Minus signs are
// skipped, making 12 of 1-2, and another character ends the number, so 7x9 is 7. A class outside 5
// to 20 only stamps the time, with no log line, kick or report.
TEST_F(ClientViolationTest, ClassIsReadDigitByDigitAndOnly5To20Count) {
    struct Case {
        std::string query;
        int32_t code;  // 0: nothing but the time
    } cases[] = {
        {"K", 0}, {"Kx", 0}, {"K4", 0}, {"K21", 0}, {"K-", 0}, {"K4294967296", 0},
        {"K4294967303", 70033},  // wraps at 32 bits to 7
        {"K5", 50033}, {"K20", 200033}, {"K1-2", 120033}, {"K7x9", 70033},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        restart();
        stSvSlot& s = named(2, "Ann");
        trf(s.guid, sizeof s.guid, "%s", kGuidA);
        // Set to 0 and followed by a clock step, so the stamp checked below can come only from
        // this query.
        s.clientViolMs = 0;
        testctl::advanceMs(10);
        EXPECT_EQ(ask(2, c.query), 1);
        EXPECT_EQ(s.clientViolMs, localClockMs());
        EXPECT_EQ(s.deferredCode, c.code);
        EXPECT_EQ(countLines("VIOLATION"), c.code ? 1 : 0);
        EXPECT_EQ(collectorDatagrams().size(), c.code ? 1u : 0u);
        if (!c.code) {
            EXPECT_TRUE(engine.console.empty());
            EXPECT_TRUE(calls("DropClient").empty());
        }
    }
}

// A violation acts twice: at once, and again from the copy parked in the slot once more than 40000
// ms have passed. The second line also carries the violation text, which the first leaves empty.
TEST_F(ClientViolationTest, Class7IsRaisedAtOnceAndItsParkedCopyAgainAfter40s) {
    stSvSlot& s = named(2, "Ann");
    trf(s.guid, sizeof s.guid, "%s", kGuidA);
    const int32_t at = localClockMs();
    EXPECT_EQ(ask(2, "K7"), 1);
    const std::string first = "VIOLATION (MULTIHACK) #70033: Ann (slot #3)  [" + std::string(kGuidA) + "(-) 10.0.0.7:27960]";
    EXPECT_EQ(engine.consoleCount(first), 1);
    EXPECT_NE(logFile("sv_cheat.log").find(first), std::string::npos);
    ASSERT_EQ(calls("DropClient").size(), 1u);
    EXPECT_NE(calls("DropClient")[0].find("Violation (MULTIHACK) #70033"), std::string::npos);
    EXPECT_EQ(s.deferredCode, 70033);
    EXPECT_EQ(s.deferredMs, at);
    EXPECT_STREQ(s.deferredText, "");

    // Removes the first round's records, so the counts below belong to the parked copy alone.
    engine.clearRecords();
    testctl::advanceMs(40000);
    pulseTurn(2);
    // At exactly 40000 ms the copy still waits; one millisecond later it is used and cleared.
    EXPECT_EQ(s.deferredCode, 70033);
    testctl::advanceMs(1);
    pulseTurn(2);
    EXPECT_EQ(s.deferredCode, 0);
    const std::string again = "VIOLATION (MULTIHACK) #70033: Ann (slot #3) Violation (MULTIHACK) #70033 [" +
                              std::string(kGuidA) + "(-) 10.0.0.7:27960]";
    EXPECT_EQ(engine.consoleCount(again), 1);
    EXPECT_NE(logFile("sv_cheat.log").find(again), std::string::npos);
    // Kicked again for it (the first kick's ban-list entry removes him on his turns as well).
    int kicks = 0;
    for (const std::string& c : calls("DropClient")) kicks += c.find("Violation (MULTIHACK) #70033") != std::string::npos;
    EXPECT_EQ(kicks, 1);

    // Two reports in a row: only the second waits, with its own time.
    EXPECT_EQ(ask(2, "K9"), 1);
    testctl::advanceMs(1000);
    EXPECT_EQ(ask(2, "K5"), 1);
    EXPECT_EQ(s.deferredCode, 50033);
    EXPECT_EQ(s.deferredMs, localClockMs());
}

// The report context is kept once for the server, not per player. Bob's first report has three
// empty fields; after Ann's query his next one carries her text, address and GUID.
TEST_F(ClientViolationTest, CollectorReportCarriesThePlayerAndTheLatestReportContext) {
    stSvSlot& a = named(1, "^1Ann");
    trf(a.guid, sizeof a.guid, "%s", kGuidA);
    trf(a.address, sizeof a.address, "%s", "10.0.0.1:27960");
    stSvSlot& b = named(2, "Bob");
    trf(b.guid, sizeof b.guid, "%s", kGuidB);

    EXPECT_EQ(ask(2, "K5"), 1);
    auto sent = collectorDatagrams();
    ASSERT_EQ(sent.size(), 1u);
    const std::string header = std::string(QV_COLLECTOR_MARKER) + "\xff\xff\xff\xffQV_G12345678";
    std::string payload = "* [" + std::string(kGuidB) + "] [10.0.0.7:27960] [Bob] {} {} {}";
    EXPECT_EQ(sent[0].address, "127.0.0.9");
    EXPECT_EQ(sent[0].bytes, header + payload);  // no NUL after the payload

    EXPECT_EQ(ask(1, "R   2"), 1);
    EXPECT_EQ(ask(2, "K6"), 1);
    sent = collectorDatagrams();
    ASSERT_EQ(sent.size(), 1u);
    payload = "* [" + std::string(kGuidB) + "] [10.0.0.7:27960] [Bob] {2} {10.0.0.1:27960} {" + kGuidA + "}";
    EXPECT_EQ(sent[0].bytes, header + payload);
    // The context query is taken in silence: its sender gets no text back.
    EXPECT_TRUE(textsTo(1).empty());
}

TEST_F(ClientViolationTest, CollectorDatagramIsTheHeaderAndThePayloadWithoutItsNul) {
    char buf[QV_COLLECTOR_BUFFER];
    int n = buildCollectorDatagram(buf, "%s-%d", "x", 7);
    // The marker and the 16 header bytes make 32, followed by the three characters of x-7.
    ASSERT_EQ(n, 32 + 3);
    EXPECT_EQ(std::string(buf, n), std::string(QV_COLLECTOR_MARKER) + "\xff\xff\xff\xffQV_G12345678x-7");
    // The payload's bound holds whatever is formatted.
    n = buildCollectorDatagram(buf, "%s", std::string(2000, 'p').c_str());
    // Of 2000 characters 1468 remain, which keeps the datagram at 1500 bytes.
    EXPECT_EQ(n, 32 + 1468);
}

// Blanks in front are skipped but a tab is kept, and at most 32 characters are stored. Even an
// empty text stores the player's address and GUID and asks for a pattern request.
TEST_F(ClientViolationTest, ReportContextIsCutSkipsLeadingBlanksAndAlwaysAsks) {
    struct Case {
        std::string query;
        std::string text;
    } cases[] = {
        {"R   abc", "abc"}, {"R", ""}, {"R" + std::string(40, 'q'), std::string(32, 'q')}, {"R\tx", "\tx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        restart();
        stSvSlot& s = named(9, "Ann");
        s.state = SLOT_PRE;  // any state
        trf(s.guid, sizeof s.guid, "%s", kGuidA);
        EXPECT_EQ(ask(9, c.query), 1);
        EXPECT_EQ(sv.reportContext, c.text);
        EXPECT_STREQ(sv.reportAddress, "10.0.0.7:27960");
        EXPECT_STREQ(sv.reportGuid, kGuidA);
        EXPECT_EQ(sv.patternRequestPending, 1);
        EXPECT_TRUE(engine.console.empty());
        EXPECT_TRUE(flushAll().empty());
    }
}

// The pending flag and the time limit work together: a report inside the minute is not lost but
// keeps its flag, and a later call sends it.
TEST_F(ClientViolationTest, EachSecurityServerHearsOfOneReportAMinute) {
    sv.secCount = 1;
    sv.masterIndex = 0;
    sv.secRecords[0].id = 2;
    sv.secRecords[0].port = 24305;
    trf(sv.secRecords[0].host, sizeof sv.secRecords[0].host, "%s", "10.0.0.1");
    named(1, "Ann");
    // Counts pattern requests to the one configured server and then empties the record, so each
    // call covers only the step before it.
    auto requests = [&] {
        int n = 0;
        for (const auto& d : flushAll()) n += d.port == 24305 && d.bytes.find("qvpat.") != std::string::npos;
        engine.sent.clear();
        return n;
    };
    ask(1, "R 2");
    pendingPatternRequest(game);
    EXPECT_EQ(requests(), 1);
    // Together with the single millisecond further down this makes 60000 ms since the first
    // request, the earliest moment at which the second may go out.
    testctl::advanceMs(59999);
    ask(1, "R 3");
    pendingPatternRequest(game);
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(sv.patternRequestPending, 1);  // waits its turn
    testctl::advanceMs(1);
    pendingPatternRequest(game);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(sv.patternRequestPending, 0);
}

}  // namespace
