// The query dispatch, the framing of list answers, the server cvar query
// and the cvar range list, each asked through the client stand-in.
#include <limits.h>

#include "admin/cvar_ranges.h"
#include "client_queries_fixture.h"
#include "console_lines.h"

namespace {

using QueryDispatchTest = ClientQueryTest;

// A slot outside 0 to 63 gives 0; a valid slot gives 1 even when the query is empty or its letter
// has no handler. Neither may change the slot, print, send or count.
TEST_F(QueryDispatchTest, UnansweredLettersAndBadSlotsChangeNothing) {
    // The literal "\xC2" "B" is split because B is a hex digit and would otherwise be read into
    // the escape. The query starts with byte 0xC2, so the B behind it must not be taken for a cvar
    // query.
    struct Case {
        int slot;
        std::string query;
        int result;
    } cases[] = {
        {64, "Bsv_hostname", 0}, {-1, "Bsv_hostname", 0}, {INT_MIN, "C0", 0},
        {4, "", 1}, {4, "A", 1}, {4, "W", 1}, {4, "Z", 1}, {4, "b", 1}, {4, "E", 1}, {4, "L", 1}, {4, "S", 1},
        {4, "\xC2" "B", 1}, {4, "5", 1},
        // The GUID recompute of a client too old to send a token, and no GUID yet: nothing.
        {4, "M", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " from " + std::to_string(c.slot));
        restart();
        stSvSlot& s = named(4, "Ann", 600000);
        s.confirmed = 1;
        // A copy of the whole record, compared byte by byte afterwards, so a change in any field
        // fails the case without naming the field.
        stSvSlot before = s;
        std::string q = c.query;
        // The NUL lies behind the counted bytes: the length passed below is still that of the
        // original query. It also gives the empty query a byte to point at.
        q.push_back('\0');
        // Calls the dispatch directly. Going through ask would read the session id of
        // sv.slots[slot] first, which is out of bounds for slots such as 64 or INT_MIN.
        EXPECT_EQ(sv_processClientQuery(game, c.slot, (int)c.query.size(), &q[0]), c.result);
        EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
        EXPECT_TRUE(engine.console.empty());
        EXPECT_TRUE(flushAll().empty());
        EXPECT_EQ(sv.cvarQueryCount, 0);
    }
}

TEST_F(QueryDispatchTest, ListAnswersNeverSplitALineAndEachTextBeginsWithA) {
    named(2, "Ann");
    // A header of 1 and four lines of 255 make 1021; an end line of 3 brings
    // the text to exactly 1024, one of 4 opens a second text.
    const std::string row(255, 'r');
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        // Declared inside the loop so that each round starts a new answer with its own count of
        // sent texts.
        stSvListReply reply(game, 2);
        reply.begin("%c", 'A');
        for (int i = 0; i < 3; ++i) reply.line("%s", row.c_str());
        const std::string last = std::string(3 + extra, 'e');
        reply.line("%s", row.c_str());
        reply.end("%s", last.c_str());
        auto texts = textsTo(2);
        if (extra == 0) {
            ASSERT_EQ(texts.size(), 1u);
            // 1024 characters and the closing NUL.
            EXPECT_EQ(texts[0].size(), 1025u);
            EXPECT_EQ(texts[0], withNul("A" + row + row + row + row + last));
        } else {
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0], withNul("A" + row + row + row + row));
            // The line that did not fit moves over whole, and the second text opens with the
            // message letter again, which the header had supplied only for the first.
            EXPECT_EQ(texts[1], withNul("A" + last));
        }
        EXPECT_EQ(reply.sent(), (int)texts.size());
    }
    // A line longer than the line buffer is cut at 255 characters.
    stSvListReply reply(game, 2);
    // The header carries its own letter and line break here; neither is added by the reply.
    reply.begin("AHead\r\n");
    reply.end("%s", std::string(300, 'x').c_str());
    EXPECT_EQ(textsTo(2), std::vector<std::string>{withNul("AHead\r\n" + std::string(255, 'x'))});
}

using ServerCvarQueryTest = ClientQueryTest;

// A query is answered when the asker has been connected for at least 5000 ms per query taken, this
// one included. With 9 taken before, the tenth needs 50000 ms. The name must also pass: password,
// own-setting and GUID names are refused in any letter case, as are names with a blank or a
// semicolon.
TEST_F(ServerCvarQueryTest, AnsweredOnlyToTheAskerWhenTheRateAndTheNameAllowIt) {
    struct Case {
        const char* what;
        int32_t before;  // B queries already taken
        int32_t connectedMs;
        std::string name;
        bool answered;
        bool known;  // the engine has the cvar
    } cases[] = {
        {"first query at 4999 ms", 0, 4999, "sv_hostname", false, true},
        {"first query at 5000 ms", 0, 5000, "sv_hostname", true, true},
        {"tenth query at 49999 ms", 9, 49999, "sv_hostname", false, true},
        {"tenth query at 50000 ms", 9, 50000, "sv_hostname", true, true},
        {"a password", 0, 600000, "rconpassword", false, true},
        {"a password in capitals", 0, 600000, "g_PASSWORD", false, true},
        {"a password at the end", 0, 600000, "sv_privatePass", false, true},
        {"the module's own setting", 0, 600000, "qv_sv_httpKey", false, true},
        {"the module's own in capitals", 0, 600000, "QV_SV_LogPw", false, true},
        {"a player's guid cvar", 0, 600000, "guid_qv_01", false, true},
        {"the other guid cvar in capitals", 0, 600000, "GUID_SV_00", false, true},
        {"a guid cvar in mixed case", 0, 600000, "Guid_Qv_17", false, true},
        {"a leading blank", 0, 600000, " sv_hostname", false, true},
        {"a command separator", 0, 600000, "sv_hostname;quit", false, true},
        {"a dotted name", 0, 600000, "ui.version-2", true, true},
        {"an unknown cvar", 0, 600000, "no_such", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // Makes a lookup of an unset cvar fail instead of giving an empty value, which is what the
        // no_such case needs.
        engine.missingCvarsFail = true;
        engine.setCvar("sv_hostname", "Frag Pit");
        engine.setCvar("ui.version-2", "1.32");
        // The refused names really exist in the engine. Their silence therefore comes from the
        // name check and not from a failed lookup.
        for (const char* hidden : {"rconpassword", "g_PASSWORD", "sv_privatePass", "qv_sv_httpKey", "QV_SV_LogPw",
                                   "guid_qv_01", "GUID_SV_00", "Guid_Qv_17", " sv_hostname", "sv_hostname;quit"})
            engine.setCvar(hidden, "secret");
        sv.cvarQueryCount = c.before;
        named(3, "Ann", c.connectedMs);
        named(5, "Bob", 600000);
        // Two letters B travel: ask puts the message letter in front, and the one here selects the
        // cvar query.
        EXPECT_EQ(ask(3, "B" + c.name), 1);
        // Refused and unknown names count too, so they use up the rate like answered ones.
        EXPECT_EQ(sv.cvarQueryCount, c.before + 1);
        // An unknown cvar gets no answer either, but its log line does not say Ignored.
        bool ignored = !c.answered && c.known;
        EXPECT_EQ(engine.console,
                  std::vector<std::string>{"Ann (slot 4) query" + std::string(ignored ? "(Ignored)" : "") + ": " + c.name});
        std::vector<std::string> expected;
        if (c.answered) expected.push_back(withNul("ASV_CVAR " + c.name + " = \"" + engine.cvar(c.name) + "\""));
        EXPECT_EQ(textsTo(3), expected);
    }
}

TEST_F(ServerCvarQueryTest, SwitchedOffItAnswersSoAndCountsNothing) {
    // 2 and -1 behave like 0, so the setting is not read as on for any nonzero value.
    for (int cqc : {0, 2, -1}) {
        SCOPED_TRACE(cqc);
        restart();
        sv.qv_sv_CQC = cqc;
        named(3, "Ann", 600000);
        EXPECT_EQ(ask(3, "Bsv_hostname"), 1);
        EXPECT_EQ(sv.cvarQueryCount, 0);
        EXPECT_TRUE(engine.console.empty());
        EXPECT_EQ(textsTo(3),
                  std::vector<std::string>{withNul("AClient Query Capability is Currently Disabled on this Server")});
    }
}

TEST_F(ServerCvarQueryTest, TheCounterStopsAtTheLargestIntAndTheLogShowsNoControlBytes) {
    // One more count would overflow. The counter has to stay where it is, or it would turn
    // negative and upset the rate check.
    sv.cvarQueryCount = INT_MAX;
    named(3, "Ann", INT_MAX);
    EXPECT_EQ(ask(3, std::string("Bsv_host\x01name\x7f\tx")), 1);
    EXPECT_EQ(sv.cvarQueryCount, INT_MAX);
    // Each of the bytes 0x01, 0x7f and tab becomes one blank in the log, hence the two blanks
    // before the x.
    EXPECT_EQ(engine.console, std::vector<std::string>{"Ann (slot 4) query(Ignored): sv_host name  x"});

    // A long name: searched and looked up by its first 255 characters,
    // logged whole.
    restart();
    const std::string name(300, 'n');
    // Only the shortened name is set in the engine, so the value "long" can come back only if the
    // lookup used the first 255 characters.
    engine.setCvar(name.substr(0, 255), "long");
    named(3, "Ann", 600000);
    EXPECT_EQ(ask(3, "B" + name), 1);
    EXPECT_EQ(engine.console, std::vector<std::string>{"Ann (slot 4) query: " + name});
    EXPECT_EQ(textsTo(3), std::vector<std::string>{withNul("ASV_CVAR " + name.substr(0, 255) + " = \"long\"")});
}

// Fills the range list through the same console command an administrator types, so the entries
// pass its parsing before the queries read them back.
class CvarRangeQueryTest : public ClientQueryTest {
protected:
    void SetUp() override {
        ClientQueryTest::SetUp();
        sv.clientVersion = 1072;
        for (const char* line : {"qv_sv_cvar cl_maxpackets IN 30 100", "qv_sv_cvar rate OUT 0 1000.5",
                                 "qv_sv_cvar r_mode INCLUDE abc"})
            runConsoleLine(engine, game, line);
        // Drops whatever the three commands printed; the test expects an empty console after each
        // query.
        engine.clearRecords();
    }
    // The list is freed after each test. Entries left behind would shift the numbers and the list
    // size that the answers contain.
    void TearDown() override {
        tableFree(cvarRangeList);
        ClientQueryTest::TearDown();
    }
};

// The number in the query is the count of entries to skip: C2 gives only the third. With nothing
// left to list, the answer is the list size, K3. Version 1018 gets one entry per query where 1072
// gets all the rest. A player not yet confirmed gets K0 whatever he asks.
TEST_F(CvarRangeQueryTest, EntriesFromTheAskedIndexOrTheListSize) {
    // The answers number entries from 1 and quote the names. The INCLUDE text was typed as abc and
    // comes back in capitals and quotes.
    const std::string l1 = "1: \"cl_maxpackets\" IN 30 100", l2 = "2: \"rate\" OUT 0 1000.5",
                      l3 = "3: \"r_mode\" INCLUDE \"ABC\"";
    // C-1 skips the minus sign and reads 1, so it starts at the second entry, unlike 4294967295,
    // which wraps to a negative index and gets the size.
    struct Case {
        std::string query;
        int32_t clientVersion;
        bool confirmed;
        std::string answer;
    } cases[] = {
        {"C0", 1072, true, "K" + l1 + "\n" + l2 + "\n" + l3},
        {"C2", 1072, true, "K" + l3},
        {"C3", 1072, true, "K3"},
        {"C-1", 1072, true, "K" + l2 + "\n" + l3},
        {"C", 1072, true, "K" + l1 + "\n" + l2 + "\n" + l3},
        {"C0", 1018, true, "K" + l1},
        {"C1", 1018, true, "K" + l2},
        {"C4294967295", 1072, true, "K3"},  // wraps to -1
        {"C4294967297", 1072, true, "K" + l2 + "\n" + l3},  // wraps to 1
        {"C0", 1072, false, "K0"},
        {"C9", 1072, false, "K0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " version " + std::to_string(c.clientVersion));
        sv.clientVersion = c.clientVersion;
        stSvSlot& s = named(6, "Ann");
        s.confirmed = c.confirmed ? 1 : 0;
        EXPECT_EQ(ask(6, c.query), 1);
        EXPECT_EQ(textsTo(6), std::vector<std::string>{withNul(c.answer)});
        EXPECT_TRUE(engine.console.empty());
    }
}

}  // namespace
