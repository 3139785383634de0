/*
 * Checks how the server takes turns asking its listed masters for data. sv_queryMasters moves
 * sv.masterIndex on through four places, and a due turn is spent whether or not its place holds a
 * usable record. For a usable one the query count is raised and written to the database, the host
 * is resolved and two requests are sent; the type B patterns are cleared after that. The tests
 * stop this chain at different points and look at what has already changed by then.
 */
#include "security_fixture.h"
#include "updates/master_query.h"

namespace {

class MasterQuery : public SecurityTest {
protected:
    void SetUp() override {
        SecurityTest::SetUp();
        names["A.EXAMPLE.NET"] = "10.0.0.1";
        names["C.EXAMPLE.NET"] = "10.0.0.3";
        names["LOOP.EXAMPLE.NET"] = "127.0.0.1";
        now = localClockMs();
        sv.masterQueryMs = now - 1200000;
    }
    void pattern(char type, int number) {
        stSvPattern p;
        memset(&p, 0, sizeof p);
        p.number = number;
        p.param = 7;
        p.type = type;
        p.count = 1;
        p.items[0] = 99;
        ASSERT_GT(namedTableAppend(patternList, &p), 0);
    }
    // The place whose turn comes next, with its turn due.
    void nextIs(int place) {
        // sv_queryMasters steps forward before it looks, so the index is set one place back: 3 for
        // place 0, 1 for place 2.
        sv.masterIndex = place == 0 ? 3 : place - 1;
        sv.masterQueryMs = now - 1200000;
    }
    std::string queryCountLine(int i) {
        const stSvSecurity& r = sv.secRecords[i];
        return "<p> S " + std::to_string(r.id) + " " + r.host + " " + std::to_string(r.port) + " " +
               std::to_string(r.queryCount) + "\r\n";
    }
    int32_t now = 0;
};

// The whole chain for place 1. The count goes from 6 to 7 in memory and in the file, both requests
// go to the same address and port, and patterns of type b or B are cleared in either case of the
// letter.
TEST_F(MasterQuery, AUsableRecordIsCountedWrittenAskedAndItsTypeBPatternsCleared) {
    record(0, 2, "A.EXAMPLE.NET", 24305);
    record(1, 5, "C.EXAMPLE.NET", 24307).queryCount = 6;
    pattern('b', 1);
    pattern('X', 2);
    pattern('B', 3);
    nextIs(1);
    sv_queryMasters(game, now);

    EXPECT_EQ(sv.masterIndex, 1);
    EXPECT_EQ(sv.masterQueryMs, now);
    EXPECT_EQ(sv.secRecords[1].queryCount, 7);
    EXPECT_NE(readFile(dbPath()).find("<p> S 5 C.EXAMPLE.NET 24307 7\r\n"), std::string::npos);
    std::vector<qvhost::Datagram> d = sent();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].bytes, request("k3y!Pass", "qvsec.sv", "1"));
    EXPECT_EQ(d[1].bytes, request("k3y!Pass", "qvpat.1", "1"));
    for (const auto& x : d) {
        EXPECT_EQ(x.address, "10.0.0.3");
        EXPECT_EQ(x.port, 24307);
    }
    EXPECT_TRUE(engine.consoleHas("Master Query Sent to (C.EXAMPLE.NET) 10.0.0.3"));

    // Cleared patterns keep their slots as zeroed entries, so the X pattern is still found at
    // position 1.
    ASSERT_EQ(patternList.count, 3);
    stSvPattern zero;
    // memset also zeroes the padding between fields, which memcmp compares along with them.
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(tableGet<stSvPattern>(patternList, 0), &zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(tableGet<stSvPattern>(patternList, 2), &zero, sizeof zero), 0);
    const stSvPattern* kept = tableGet<stSvPattern>(patternList, 1);
    EXPECT_EQ(kept->type, 'X');
    EXPECT_EQ(kept->number, 2);
    EXPECT_EQ(kept->items[0], 99);
}

// The first call comes 1,199,999 ms after the last turn and changes nothing, not even the time
// kept. One millisecond more makes 1,200,000, and the turn is taken.
TEST_F(MasterQuery, ATurnIsDueTwentyMinutesAfterTheLast) {
    record(0, 2, "A.EXAMPLE.NET", 24305);
    sv.masterIndex = 3;
    sv.masterQueryMs = now - 1199999;
    sv_queryMasters(game, now);
    EXPECT_EQ(sv.masterIndex, 3);
    EXPECT_NE(sv.masterQueryMs, now);
    EXPECT_TRUE(sent().empty());
    sv_queryMasters(game, now + 1);
    EXPECT_EQ(sv.masterIndex, 0) << "from the last place back to the first";
    EXPECT_EQ(sv.masterQueryMs, now + 1);
    EXPECT_EQ(sent().size(), 2u);
}

// Empty places are not skipped: each uses up its twenty minutes in silence. With four places a
// record is therefore asked once in 4,800,000 ms, or eighty minutes, however few records there
// are.
TEST_F(MasterQuery, WithTwoRecordsPlacesTwoAndThreeSpendTheirTurns) {
    record(0, 2, "A.EXAMPLE.NET", 24305);
    record(1, 5, "C.EXAMPLE.NET", 24307);
    sv.masterIndex = 3;
    std::vector<std::string> asked;
    for (int turn = 0; turn < 8; ++turn) {
        int32_t t = now + turn * 1200000;
        sv_queryMasters(game, t);
        EXPECT_EQ(sv.masterIndex, turn % 4);
        EXPECT_EQ(sv.masterQueryMs, t);
        std::vector<qvhost::Datagram> d = sent();
        asked.push_back(d.empty() ? "-" : d[0].address);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "-", "-", "10.0.0.1", "10.0.0.3", "-", "-"}));
    EXPECT_EQ(sv.secRecords[0].queryCount, 2);
    EXPECT_EQ(sv.secRecords[1].queryCount, 2);
}

// Identifiers below 2 mark a record that is not to be used. The turn passes, but the chain stops
// before the count, so neither the file nor a console line appears.
TEST_F(MasterQuery, RecordsOfIdentifierZeroOrOneGetNothing) {
    for (int id : {0, 1}) {
        SCOPED_TRACE(id);
        record(0, id, "A.EXAMPLE.NET", 24305);
        pattern('B', 1);
        nextIs(0);
        sv_queryMasters(game, now);
        EXPECT_EQ(sv.masterIndex, 0) << "the turn is spent";
        EXPECT_EQ(sv.secRecords[0].queryCount, 0);
        EXPECT_FALSE(fileExists(dbPath()));
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(tableGet<stSvPattern>(patternList, 0)->type, 'B');
        tableClear(patternList);
    }
    EXPECT_TRUE(engine.console.empty());
}

// The count is raised and written before the address is known, so it goes from 3 to 4 although
// nothing is sent. An empty host, a loopback address, an unknown name and a name that resolves to
// itself all end in the same message.
TEST_F(MasterQuery, AnUnresolvedHostIsCountedButNotAsked) {
    // A cached name that stands for itself, as no look-up ever gives.
    stSvHost self;
    memset(&self, 0, sizeof self);
    trf(self.name, sizeof self.name, "%s", "SELFHOST");
    trf(self.address, sizeof self.address, "%s", "SELFHOST");
    self.resolved = 1;
    ASSERT_GT(namedTableAppend(TrHostname, &self), 0);
    for (const char* host : {"", "LOOP.EXAMPLE.NET", "NOWHERE.EXAMPLE.NET", "SELFHOST"}) {
        SCOPED_TRACE(host);
        engine.clearRecords();
        record(0, 2, host, 24305).queryCount = 3;
        pattern('B', 1);
        nextIs(0);
        sv_queryMasters(game, now);
        EXPECT_EQ(sv.secRecords[0].queryCount, 4);
        EXPECT_NE(readFile(dbPath()).find(queryCountLine(0)), std::string::npos);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(engine.console,
                  std::vector<std::string>{std::string("No Master Query Sent - DNS has not yet resolved for ") + host});
        EXPECT_EQ(tableGet<stSvPattern>(patternList, 0)->type, 'B');
        tableClear(patternList);
    }
}

TEST_F(MasterQuery, ADottedHostIsItsOwnAddress) {
    record(0, 2, "10.0.0.9", 24305);
    nextIs(0);
    sv_queryMasters(game, now);
    std::vector<qvhost::Datagram> d = sent();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].address, "10.0.0.9");
    EXPECT_EQ(testctl::resolverCalls(), 0);
}

// The host resolves, but port 0 is refused once for each of the two requests. The patterns are
// cleared only after requests have gone out; cleared here, they would be lost with no answer to
// replace them.
TEST_F(MasterQuery, RequestsThatCannotLeaveAreNotReportedAsSentAndKeepThePatterns) {
    record(0, 2, "A.EXAMPLE.NET", 0);
    pattern('B', 1);
    nextIs(0);
    sv_queryMasters(game, now);
    EXPECT_EQ(sv.secRecords[0].queryCount, 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(engine.console, (std::vector<std::string>{"Bad Outbound Packet: Invalid Port (0) Specified",
                                                        "Bad Outbound Packet: Invalid Port (0) Specified"}));
    EXPECT_EQ(tableGet<stSvPattern>(patternList, 0)->type, 'B');
}

// LAN mode stops the call before the index or the time moves. The overdue turn is thus kept, and
// is taken at the same clock value once the mode is off.
TEST_F(MasterQuery, InLanModeNoTurnIsTakenUntilItIsOff) {
    record(0, 2, "A.EXAMPLE.NET", 24305);
    sv.qv_sv_lan = 1;
    nextIs(0);
    int32_t last = sv.masterQueryMs;
    sv_queryMasters(game, now);
    EXPECT_EQ(sv.masterIndex, 3);
    EXPECT_EQ(sv.masterQueryMs, last);
    EXPECT_EQ(sv.secRecords[0].queryCount, 0);
    EXPECT_TRUE(sent().empty());
    sv.qv_sv_lan = 0;
    sv_queryMasters(game, now);
    EXPECT_EQ(sv.masterIndex, 0);
    EXPECT_EQ(sent().size(), 2u);
}

// From place 1 four turns go through 2, 3 and 0 and back to 1.
TEST_F(MasterQuery, WithoutRecordsEveryDueTurnStillMovesOn) {
    sv.masterIndex = 1;
    for (int turn = 0; turn < 4; ++turn) sv_queryMasters(game, now + turn * 1200000);
    EXPECT_EQ(sv.masterIndex, 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(fileExists(dbPath()));
}

}  // namespace
