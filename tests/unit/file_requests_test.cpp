/*
 * Drives the pattern, security and file requests and reads back the datagrams they queue,
 * comparing bytes, address and port. The first group calls the send functions directly; the second
 * sets up three server records and goes through the timed polls, the request pending after a
 * report, and the master query. sent() hands over the datagrams queued since its last call, so a
 * test must empty it before it can show that a later step sent nothing. Time is passed in or
 * advanced by hand, which lets the interval limits be hit to the millisecond.
 */
#include "security_fixture.h"
#include "supervision/pattern_requests.h"
#include "updates/file_requests.h"
#include "updates/master_query.h"

namespace {

using FileRequests = SecurityTest;

TEST_F(FileRequests, TheFourFormsLeaveByteForByte) {
    stSvSecurity& r = record(0, 2, "10.0.0.5", 24305);
    stSvMirror m;
    memset(&m, 0, sizeof m);
    trf(m.host, sizeof m.host, "%s", "10.0.0.6");
    m.port = 27961;
    EXPECT_EQ(sendFirstPatternRequest(game, r), REQUEST_QUEUED);
    EXPECT_EQ(sendSecurityInfoRequest(game, r), REQUEST_QUEUED);
    EXPECT_EQ(sendNamedPatternRequest(game, r, "2"), REQUEST_QUEUED);
    EXPECT_EQ(sendFileRequest(game, m, "htm/LC001072.htm", 4), REQUEST_QUEUED);
    EXPECT_EQ(sendFileRequest(game, r, "any", -1), REQUEST_QUEUED);
    std::vector<qvhost::Datagram> d = sent();
    ASSERT_EQ(d.size(), 5u);
    // 56 characters with an eight-character key, and the NUL.
    EXPECT_EQ(d[0].bytes.size(), 57u);
    EXPECT_EQ(d[0].bytes, request("k3y!Pass", "qvpat.1", "1"));
    EXPECT_EQ(d[1].bytes, request("k3y!Pass", "qvsec.sv", "1"));
    EXPECT_EQ(d[2].bytes, request("k3y!Pass", "qvpat.2", "1"));
    EXPECT_EQ(d[3].bytes, request("k3y!Pass", "htm/LC001072.htm", "4"));
    EXPECT_EQ(d[4].bytes, request("k3y!Pass", "any", "-1"));
    // Index 3 is left out because that request went to the mirror; the others went to the record.
    for (int i : {0, 1, 2, 4}) {
        EXPECT_EQ(d[i].address, "10.0.0.5");
        EXPECT_EQ(d[i].port, 24305);
    }
    EXPECT_EQ(d[3].address, "10.0.0.6");
    EXPECT_EQ(d[3].port, 27961);
}

// The second request gets the same answer without another lookup, so a failed lookup is
// remembered. The stale address is also cleared, which keeps it from being used later.
TEST_F(FileRequests, AHostThatDoesNotResolveGetsNothingAndIsAskedOnce) {
    stSvSecurity& r = record(0, 2, "NOWHERE.EXAMPLE.NET", 24305);
    trf(r.address, sizeof r.address, "%s", "10.0.0.5");  // an old address is not used
    EXPECT_EQ(sendFirstPatternRequest(game, r), REQUEST_NO_ADDRESS);
    EXPECT_EQ(sendFirstPatternRequest(game, r), REQUEST_NO_ADDRESS);
    EXPECT_TRUE(sent().empty());
    EXPECT_STREQ(r.address, "");
    EXPECT_EQ(testctl::resolverCalls(), 1);
}

TEST_F(FileRequests, WithoutAHostTheAddressHeldIsUsed) {
    stSvSecurity& r = record(0, 4, "", 24305);
    trf(r.address, sizeof r.address, "%s", "127.0.0.1");
    EXPECT_EQ(sendFirstPatternRequest(game, r), REQUEST_QUEUED);
    std::vector<qvhost::Datagram> d = sent();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].address, "127.0.0.1");
}

// The name alone has 1200 characters. The request is refused as a whole, since a cut one would ask
// for a different file.
TEST_F(FileRequests, ARequestTooLongForADatagramIsNotSentCut) {
    stSvMirror m;
    memset(&m, 0, sizeof m);
    trf(m.host, sizeof m.host, "%s", "10.0.0.6");
    m.port = 1;
    EXPECT_EQ(sendFileRequest(game, m, std::string(1200, 'a').c_str(), 4), REQUEST_REFUSED);
    EXPECT_TRUE(sent().empty());
}

class PatternPolls : public SecurityTest {
protected:
    // Record 1 carries identifier 1 and is passed over by the polls, while 2 and 5 are asked. Its
    // place in the middle shows that the walk goes on past a skipped record. The clock is read
    // once, so the tests can count their offsets from a fixed moment.
    void SetUp() override {
        SecurityTest::SetUp();
        names["A.EXAMPLE.NET"] = "10.0.0.1";
        names["B.EXAMPLE.NET"] = "10.0.0.2";
        names["C.EXAMPLE.NET"] = "10.0.0.3";
        record(0, 2, "A.EXAMPLE.NET", 24305);
        record(1, 1, "B.EXAMPLE.NET", 24306);  // not to be asked
        record(2, 5, "C.EXAMPLE.NET", 24307);
        now = localClockMs();
    }
    // Makes the pattern list non-empty, which is what holds back polls after the first.
    void pattern() {
        stSvPattern p;
        memset(&p, 0, sizeof p);
        p.number = 1;
        p.type = 'B';
        ASSERT_GT(namedTableAppend(patternList, &p), 0);
    }
    // Checks each body here, so that callers need to compare only addresses and their order. It
    // takes the datagrams, so a second call would find none.
    std::vector<std::string> destinations() {
        std::vector<std::string> out;
        for (const auto& d : sent()) {
            EXPECT_EQ(d.bytes, request("k3y!Pass", "qvpat.1", "1"));
            out.push_back(d.address + ":" + std::to_string(d.port));
        }
        return out;
    }
    int32_t now = 0;
};

TEST_F(PatternPolls, TheFirstPollAsksEveryUsableRecordInOrderWhateverTheListHolds) {
    pattern();
    patternPolls(game, now);
    EXPECT_EQ(destinations(), (std::vector<std::string>{"10.0.0.1:24305", "10.0.0.3:24307"}));
    EXPECT_EQ(sv.patternPollMs, now);
}

TEST_F(PatternPolls, LaterPollsOnlyAMinuteOnWhileTheListIsEmpty) {
    patternPolls(game, now);
    sent();
    // Exactly 60000 ms after the last poll is still too early; 60001 is the first moment that
    // counts.
    patternPolls(game, now + 60000);
    EXPECT_TRUE(sent().empty());
    pattern();
    patternPolls(game, now + 60001);
    EXPECT_TRUE(sent().empty());
    // A poll held back by a filled list does not move the poll time. That is why the same moment,
    // now + 60001, asks both servers once the list is cleared.
    EXPECT_EQ(sv.patternPollMs, now);
    tableClear(patternList);
    patternPolls(game, now + 60001);
    EXPECT_EQ(destinations().size(), 2u);
    EXPECT_EQ(sv.patternPollMs, now + 60001);
}

// The pending request is dropped, not kept for later, so leaving LAN mode would not send it
// belatedly.
TEST_F(PatternPolls, InLanModeNothingIsAskedButThePollTimeMoves) {
    sv.qv_sv_lan = 1;
    patternPolls(game, now);
    setReportContext("2", "10.1.1.1:27960", "guid");
    pendingPatternRequest(game);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(sv.patternPollMs, now);
    EXPECT_EQ(sv.patternRequestPending, 0);
}

TEST_F(PatternPolls, APendingRequestGoesToTheCurrentRecordOnce) {
    sv.masterIndex = 1;  // the current record is asked whatever its identifier
    setReportContext("2", "10.1.1.1:27960", "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(sv.reportAddress, "10.1.1.1:27960");
    EXPECT_STREQ(sv.reportGuid, "0123456789abcdef0123456789abcdef");
    pendingPatternRequest(game);
    // The first call uses up the pending request, so this one adds no datagram.
    pendingPatternRequest(game);
    std::vector<qvhost::Datagram> d = sent();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].bytes, request("k3y!Pass", "qvpat.2", "1"));
    EXPECT_EQ(d[0].address, "10.0.0.2");
    EXPECT_EQ(d[0].port, 24306);
}

// Letters, digits, dots, underscores and hyphens pass, as in q3.map_x-1. Two dots in a row are
// refused even inside a name, as in a..b, and so are slashes, quotes, blanks, control characters
// and bytes above ASCII.
TEST_F(PatternPolls, AReportedNameIsAskedForOnlyWhenItIsAPlainFileName) {
    const struct {
        const char* text;
        bool asked;
    } cases[] = {
        {"2", true},          {"q3.map_x-1", true}, {"a\"b", false}, {"../etc", false}, {"a..b", false},
        {"dir/file", false},  {"a b", false},       {"x\ty", false}, {"\x7f", false},   {"\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testctl::advanceMs(60000);  // each server hears of one report a minute
        setReportContext(c.text, "", "");
        pendingPatternRequest(game);
        // A refused name uses up the pending request as well, so it cannot be tried again or block
        // the next report.
        EXPECT_EQ(sv.patternRequestPending, 0);
        EXPECT_EQ(sent().size(), c.asked ? 1u : 0u);
    }
}

// With secCount at 2 only indexes 0 and 1 are in use. The current index 2 therefore gets no
// pending request, and the poll stops before it and asks record 0 alone.
TEST_F(PatternPolls, ThePlaceOfARecordNotInUseIsNotAsked) {
    sv.secCount = 2;  // record 2 keeps its fields but is no longer in use
    sv.masterIndex = 2;
    setReportContext("2", "", "");
    pendingPatternRequest(game);
    patternPolls(game, now);
    EXPECT_EQ(destinations(), (std::vector<std::string>{"10.0.0.1:24305"}));
}

TEST_F(PatternPolls, AMasterQueryCountsWritesAndAsksTheNextRecord) {
    sv.masterIndex = 1;
    // The last query lies exactly 1200000 ms back, which is enough for a turn; the second call
    // below comes the same span after the first.
    sv.masterQueryMs = now - 1200000;
    sv_queryMasters(game, now);
    EXPECT_EQ(sv.masterIndex, 2);
    EXPECT_EQ(sv.secRecords[2].queryCount, 1);
    // The count is the last field of the record's line, so the file must have been written after
    // the count went from 0 to 1.
    EXPECT_NE(readFile(dbPath()).find("<p> S 5 C.EXAMPLE.NET 24307 1\r\n"), std::string::npos);
    std::vector<qvhost::Datagram> d = sent();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].bytes, request("k3y!Pass", "qvsec.sv", "1"));
    EXPECT_EQ(d[1].bytes, request("k3y!Pass", "qvpat.1", "1"));
    EXPECT_EQ(d[1].address, "10.0.0.3");
    // The next turn falls on a place past the records: nothing is asked.
    sv_queryMasters(game, now + 1200000);
    EXPECT_EQ(sv.masterIndex, 3);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
