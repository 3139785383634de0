/*
 * Checks the steps that query players on their pulse turns: md5ToolStep asks for file digests, and
 * patternSteps sends the probe and the list message. The tests fill md5ToolList and patternList,
 * move the test clock, run a step for slot 1 and collect what was sent with takeTexts. Replies are
 * fed back through the message handlers, which clear the unanswered count and judge the digest.
 * Timing depends on the clock and on marks kept in the slot, so the order of steps and clock moves
 * matters.
 */
#include <string.h>

#include "client_answers.h"
#include "module_files.h"
#include "name_fixture.h"
#include "protocol/client_messages.h"
#include "protocol/query_letters.h"
#include "supervision/pulse_checks.h"
#include "supervision/violation_codes.h"

namespace {

using Texts = std::vector<std::pair<int, std::string>>;

class PulseChecks : public NameTest {
protected:
    void SetUp() override {
        NameTest::SetUp();
        // From here on the fixture opens the conditions for sending: a client version above 1065,
        // a second player connected, fresh security information and a confirmed player. A test
        // closes one of them to see the query stay away.
        sv.clientVersion = 1072;
        sv.qv_sv_md5toolfreq = 60;
        sv.playersConnected = 2;
        sv.securityInfoMs = localClockMs();
        trf(sv.gameVersion, sizeof sv.gameVersion, "%s", "Game 1.32c linux-i386");
        player(1, "P1", guidOf(1).c_str(), addressOf(1).c_str(), SLOT_OK);
        sv.slots[1].confirmed = 1;
        sv.slots[1].osLetter = 'L';
    }
    void TearDown() override {
        // The lists are globals, and entries left in them would be walked by the next test.
        tableFree(md5ToolList);
        tableFree(patternList);
        NameTest::TearDown();
    }
    static void addTool(char platform, const char* version, const char* path, bool deleted = false) {
        stSvMd5Tool e{};
        e.deleted = deleted;
        e.platform = platform;
        trf(e.versionMatch, sizeof e.versionMatch, "%s", version);
        trf(e.path, sizeof e.path, "%s", path);
        // Fixed range, seen as "32 64" at the end of the queries these entries cause.
        e.offset = 32;
        e.length = 64;
        ASSERT_GT(tableAddOrUpdate(md5ToolList, &e), 0);
    }
    static void addPattern(char type, int number, int param, std::vector<uint16_t> items) {
        stSvPattern p{};
        p.number = number;
        p.param = param;
        p.type = type;
        // The count is a signed byte, so a pattern can hold no more than 127 items, and they must
        // also fit the items array.
        p.count = (int8_t)items.size();
        for (size_t i = 0; i < items.size(); ++i) p.items[i] = items[i];
        ASSERT_GT(tableAddOrUpdate(patternList, &p), 0);
    }
    // The MD5-tool step at pulse turns `stepMs` apart: the seconds at which
    // a query went out.
    std::vector<int> md5Turns(int ms, int stepMs, std::vector<std::string>* texts = nullptr) {
        std::vector<int> at;
        // The first turn comes before the clock moves, so a length of 0 runs exactly one turn.
        for (int t = 0; t <= ms; t += stepMs) {
            if (t) testctl::advanceMs(stepMs);
            md5ToolStep(game, 1, localClockMs());
            for (const auto& p : takeTexts()) {
                // Rounded down to whole seconds: turns at 6.4, 12.8 and 19.2 s are noted as 6, 12
                // and 19.
                at.push_back(t / 1000);
                if (texts) texts->push_back(p.second);
            }
        }
        return at;
    }
};

TEST_F(PulseChecks, Md5ToolQueriesOnlyAbove1065ForConfirmedPlayers) {
    addTool('a', "", "main/pak0.pk3");
    sv.clientVersion = 1065;
    EXPECT_TRUE(md5Turns(200000, 1000).empty());
    sv.clientVersion = 1066;
    sv.slots[1].confirmed = 0;
    EXPECT_TRUE(md5Turns(200000, 1000).empty());
    sv.slots[1].confirmed = 1;
    std::vector<std::string> texts;
    // One turn is enough for the query to go out, so the turns spent behind closed gates have not
    // used up a waiting period.
    md5Turns(0, 1000, &texts);
    EXPECT_EQ(texts, std::vector<std::string>{"BN\"main/pak0.pk3\" 32 64"});
}

TEST_F(PulseChecks, AnUnansweredQueryIsRepeatedFourTimesThenRestsAPeriod) {
    addTool('a', "", "x");
    // Pulse turns every 6.4 s, as on a full server at 100 ms passes.
    std::vector<int> at = md5Turns(200000, 6400);
    // Guards the range and the index below, which need five elements.
    ASSERT_GE(at.size(), 5u);
    EXPECT_EQ(std::vector<int>(at.begin(), at.begin() + 4), (std::vector<int>{0, 6, 12, 19}));
    EXPECT_GE(at[4] - at[3], 60) << "one period without queries";
}

TEST_F(PulseChecks, EntriesOfOtherPlatformsVersionsOrDeletedCostOnePeriod) {
    // The player's letter is 'L' and the game version "Game 1.32c linux-i386". The first entry
    // fails on the platform, the second on the version and the third is deleted; the fourth
    // matches because the version text may be any part, in either case.
    addTool('w', "", "win");
    addTool('l', "1.31", "old");
    addTool('a', "", "gone", true);
    addTool('l', "32C LINUX", "mine");
    std::vector<std::string> texts;
    std::vector<int> at = md5Turns(250000, 1000, &texts);
    ASSERT_FALSE(texts.empty());
    for (const auto& t : texts) EXPECT_EQ(t, "BN\"mine\" 32 64");
    // A period ends when more than 60 s have passed, which at one turn a second is the 61st: 3 x
    // 61 = 183.
    EXPECT_EQ(at[0], 183) << "three passed-over entries, one period each";
}

TEST_F(PulseChecks, TheReplyMovesTheToolWalkOn) {
    addTool('a', "", "first");
    addTool('a', "", "second");
    std::vector<std::string> texts;
    md5Turns(0, 1000, &texts);
    // The handler gets the text without the leading B that a whole packet carries, and takes a
    // writable buffer.
    char reply[] = "N\"first\" SZ100 AT32 LEN64 0123456789abcdef0123456789abcdef";
    clientQueryN(game, 1, reply);
    EXPECT_EQ(sv.slots[1].md5CheckUnanswered, 0);
    // The second entry is due only once the period is over, hence 61 seconds; an answer does not
    // bring it forward.
    md5Turns(61000, 1000, &texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"BN\"first\" 32 64", "BN\"second\" 32 64"}));
}

TEST_F(PulseChecks, TheProbeSendsTheMatchingQEntryEveryMinuteBehindItsGates) {
    addPattern('x', 1, 0, {1});
    // The number is 20000 plus the client version set in SetUp. The text is built from the first
    // item as a letter, the param and the second item, giving "BZ 5 2".
    addPattern('q', 20000 + 1072, 5, {'Z', 2, 3});
    auto probeAt = [&](int32_t ms) {
        testctl::advanceMs(ms);
        // False tells the caller that the turn goes on, whether or not a probe was sent.
        EXPECT_FALSE(patternSteps(game, 1, localClockMs()));
        return takeTexts();
    };
    EXPECT_EQ(probeAt(0), (Texts{{1, "BZ 5 2"}}));
    // Exactly 60000 ms is not enough; one millisecond more sends the next probe.
    EXPECT_EQ(probeAt(60000), Texts{});
    EXPECT_EQ(probeAt(1), (Texts{{1, "BZ 5 2"}}));
    sv.slots[1].banReported = 1;
    EXPECT_EQ(probeAt(60001), Texts{});

    sv.slots[1].banReported = 0;
    struct Gate {
        const char* what;
        std::function<void()> close;
    };
    // Each entry breaks one condition. The host name is matched without regard to case, and
    // security information exactly 30 minutes old already counts as stale.
    const std::vector<Gate> gates = {
        {"a lone player", [] { sv.playersConnected = 1; }},
        {"the server's own host", [] { trf(sv.slots[1].address, sizeof sv.slots[1].address, "LocalHost"); }},
        {"an unknown GUID", [] { trf(sv.slots[1].guid, sizeof sv.slots[1].guid, "?"); }},
        {"stale security information", [] { sv.securityInfoMs = localClockMs() - 1800000; }},
    };
    for (const auto& g : gates) {
        // Reopens the conditions, so that the gate closed next is the one being tested.
        SetUp();
        addPattern('q', 1072, 5, {'Z', 2, 3});
        g.close();
        EXPECT_EQ(probeAt(0), Texts{}) << g.what;
    }
}

TEST_F(PulseChecks, TheListMessageSendsTheFirstBEntryOncePerOwedPeriod) {
    addPattern('x', 1, 0, {1});
    // Items are sent as two hex digits of their low byte: 0x1ff becomes ff and 2 becomes 02. With
    // no 'q' entry in the list, no probe can mix with the texts.
    addPattern('b', 7, 9, {0x1ff, 2});
    addPattern('B', 8, 0, {});
    sv.bPatternsAvailable = 1;
    // Makes a message owed. Sending it settles the debt, so the turn a second later stays silent
    // until the mark is set again.
    sv.slots[1].patternMark = 2;
    EXPECT_TRUE(patternSteps(game, 1, localClockMs())) << "the message ends the turn";
    EXPECT_EQ(takeTexts(), (Texts{{1, "BL7 9 ff02"}}));
    testctl::advanceMs(1000);
    EXPECT_FALSE(patternSteps(game, 1, localClockMs()));
    EXPECT_EQ(takeTexts(), Texts{});
    tableFree(patternList);
    addPattern('B', 8, 0, {});
    sv.slots[1].patternMark = 2;
    EXPECT_TRUE(patternSteps(game, 1, localClockMs()));
    // An entry without items still sends its header, including the blank at the end.
    EXPECT_EQ(takeTexts(), (Texts{{1, "BL8 0 "}}));
}

// The stand-in client digests the asked range of its own copy of the file;
// its answer goes through the client-message handling, which passes it or
// parks the mismatch.
TEST_F(PulseChecks, TheStandInClientsOwnDigestsPassOrParkAMismatch) {
    const std::string root = makeTempDir("qvmd5");
    // RFC 1321 gives the digest of the alphabet, which lies at 16 to 41.
    writeFile(root + "/game.cfg", "0123456789ABCDEFabcdefghijklmnopqrstuvwxyz!!!");
    const char kAlphabet[] = "C3FCD3D76192E4007DFB496CCA67E13B";
    // A size of 0 leaves the size unchecked, while 46 fails against the 45 bytes of the file even
    // with the right digest. Digests match in either case, and "NOT_FOUND" passes when the client
    // lacks the file.
    struct Case {
        const char* path;
        const char* expected;
        uint32_t size;
        bool passes;
    } cases[] = {
        {"game.cfg", kAlphabet, 45, true},
        {"game.cfg", "c3fcd3d76192e4007dfb496cca67e13b", 0, true},
        {"game.cfg", kAlphabet, 46, false},
        {"game.cfg", "900150983CD24FB0D6963F7D28E17F72", 0, false},
        {"missing.cfg", "NOT_FOUND", 0, true},
    };
    qvhost::ClientAnswers client;
    client.md5Root = root;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.expected);
        tableFree(md5ToolList);
        stSvMd5Tool e{};
        e.platform = 'a';
        e.action = 'v';
        trf(e.path, sizeof e.path, "%s", c.path);
        trf(e.expected, sizeof e.expected, "%s", c.expected);
        e.size = c.size;
        e.offset = 16;
        e.length = 26;
        ASSERT_GT(tableAddOrUpdate(md5ToolList, &e), 0);
        stSvSlot& s = sv.slots[1];
        // Takes the walk back to its start with nothing waiting, so the one entry is asked for on
        // the very next turn.
        s.md5CheckIndex = s.md5CheckUnanswered = s.deferredCode = 0;
        s.md5CheckMs = 0;
        engine.console.clear();

        md5ToolStep(game, 1, localClockMs());
        Texts texts = takeTexts();
        ASSERT_EQ(texts.size(), 1u);
        std::string reply = client.answer(texts[0].second);
        if (&c == &cases[0]) {
            EXPECT_EQ(reply, "BN\"game.cfg\" SZ45 AT16 LEN26 " + std::string(kAlphabet));
        }
        ASSERT_EQ(reply.compare(0, 2, "BN"), 0) << reply;
        // The handler needs writable text; the added zero ends the string but is not counted in
        // the length passed.
        std::vector<char> buffer(reply.begin(), reply.end());
        buffer.push_back(0);
        sv_processMessagePacket(game, 1, (int)reply.size(), buffer.data());

        EXPECT_EQ(s.md5CheckUnanswered, 0);
        EXPECT_EQ(s.md5CheckIndex, 1) << "the answer is for the asked entry";
        // A mismatch is stored in the slot as a code for later handling, and 0 means that nothing
        // is waiting.
        EXPECT_EQ(s.deferredCode, c.passes ? 0 : VIOL_MD5TOOL);
        int logged = 0;
        // rfind with position 0 tests whether the line starts with the text, and each hit adds 1.
        for (const std::string& l : engine.console) logged += l.rfind("MD5Tool [", 0) == 0;
        EXPECT_EQ(logged, c.passes ? 0 : 1);
    }
    removeTree(root);
}

}  // namespace
