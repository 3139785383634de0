// Answers to the MD5-tool and game-file checks ('N', 'U') and restriction
// hits ('V'), each sent through the client stand-in.
#include "client_queries_fixture.h"
#include "console_lines.h"
#include "supervision/chores.h"

namespace {

class FileCheckReplyTest : public ClientQueryTest {
protected:
    // Both tables are globals; without this their entries would be asked for in the next test.
    void TearDown() override {
        tableFree(md5ToolList);
        tableFree(fileCheckList);
        ClientQueryTest::TearDown();
    }
    // Appends one MD5 check. The default offset 64 and length 32 are what the answers below give
    // as AT64 LEN32. A failed ASSERT here leaves only this helper, not the test that called it.
    static void addCheck(char action, const char* path, const char* expected, uint32_t size, uint32_t at = 64,
                         uint32_t len = 32) {
        stSvMd5Tool e = {};
        e.platform = 'a';
        e.action = action;
        trf(e.path, sizeof e.path, "%s", path);
        trf(e.expected, sizeof e.expected, "%s", expected);
        e.size = size;
        e.offset = at;
        e.length = len;
        ASSERT_TRUE(namedTableAppend(md5ToolList, &e));
    }
};

TEST_F(FileCheckReplyTest, Md5AnswersAreMatchedAgainstTheAskedEntry) {
    struct Case {
        const char* what;
        // With 'v' a mismatch is logged and parked as 9002. With 'a' every answer is logged, even
        // a match, and nothing is parked. Another letter logs the mismatch only.
        char action;
        // May list several digests separated by blanks, and one match in any case is enough: "D1
        // D2" accepts d2. NOT_FOUND means that the file should be missing.
        const char* expected;
        // Zero leaves the size unchecked. Otherwise it must agree even if the digest does: 1000
        // against SZ999 is a mismatch although D1 is right.
        uint32_t size;
        std::string answer;
        // Depends on path, offset and length naming the asked entry, not on the digest, so a wrong
        // digest still moves on while AT80 does not. The upper-case words NOT_FOUND and READ_FAIL
        // stand in for the range, which is why an answer with AT0 can pass for the entry at 64.
        bool moves;       // the position moves on
        bool logged;      // "MD5Tool [...]" printed
        bool parked;      // 9002 parked
    } cases[] = {
        {"digest in other case, path in other case", 'v', "D1 D2", 0, "N\"MAIN/Pak0.pk3\" SZ10 AT64 LEN32 d2", true,
         false, false},
        {"no digest given", 'v', "D1", 0, "N\"main/pak0.pk3\" SZ10 AT64 LEN32", true, false, false},
        {"prefixes in any case", 'v', "D1", 10, "N\"main/pak0.pk3\" sz10 at64 len32 D1", true, false, false},
        {"size mismatch, violation", 'v', "D1", 1000, "N\"main/pak0.pk3\" SZ999 AT64 LEN32 D1", true, true, true},
        {"size mismatch, log all", 'a', "D1", 1000, "N\"main/pak0.pk3\" SZ999 AT64 LEN32 D1", true, true, false},
        {"size mismatch, other letter", 'x', "D1", 1000, "N\"main/pak0.pk3\" SZ999 AT64 LEN32 D1", true, true, false},
        {"a match under log all", 'a', "D1", 0, "N\"main/pak0.pk3\" SZ1 AT64 LEN32 D1", true, true, false},
        {"wrong digest", 'v', "D1", 0, "N\"main/pak0.pk3\" SZ1 AT64 LEN32 E7", true, true, true},
        {"expected missing, reported missing", 'v', "NOT_FOUND", 0, "N\"main/pak0.pk3\" NOT_FOUND", true, false,
         false},
        {"expected missing, found", 'v', "NOT_FOUND", 0, "N\"main/pak0.pk3\" SZ5 AT64 LEN32 D1", true, true, true},
        {"read failure takes the entry's range", 'v', "READ_FAIL", 0, "N\"main/pak0.pk3\" SZ5 AT0 READ_FAIL D9", true,
         true, true},
        {"another offset", 'v', "D1", 0, "N\"main/pak0.pk3\" SZ1 AT80 LEN32 D1", false, false, false},
        {"another path", 'v', "D1", 0, "N\"main/pak1.pk3\" SZ1 AT64 LEN32 D1", false, false, false},
        {"lower-case not_found keeps its own range", 'v', "NOT_FOUND", 0, "N\"main/pak0.pk3\" not_found", false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        tableFree(md5ToolList);
        addCheck(c.action, "main/pak0.pk3", c.expected, c.size);
        stSvSlot& s = named(3, "Ann");
        // Starts above zero so that the reset by an accepted answer can be told from a count left
        // alone.
        s.md5CheckUnanswered = 2;
        EXPECT_EQ(ask(3, c.answer), 1);
        EXPECT_EQ(s.md5CheckIndex, c.moves ? 1 : 0);
        EXPECT_EQ(s.md5CheckUnanswered, c.moves ? 0 : 2);
        // The line repeats the answer as it was sent, without its leading 'N'.
        EXPECT_EQ(countLines("MD5Tool [" + c.answer.substr(1) + "] from (slot# 4) Ann"), c.logged ? 1 : 0);
        EXPECT_EQ(countLines("Mismatched MD5Tool File Check ["), c.moves ? 0 : 1);
        EXPECT_EQ(s.deferredCode, c.parked ? 9002 : 0);
        EXPECT_TRUE(flushAll().empty());
    }
}

// An answer is out of sequence when the slot's index has no entry, because the list is empty or,
// as with 5 in a list of one, because it lies past the end. The index then goes back to 0 and the
// checks start over.
TEST_F(FileCheckReplyTest, MismatchedAndOutOfSequenceAnswersAreOnlyLogged) {
    stSvSlot& s = named(3, "Ann");
    EXPECT_EQ(ask(3, "N\"x\" SZ1 AT0 LEN16"), 1);  // an empty list
    EXPECT_EQ(engine.console, std::vector<std::string>{"MD5Tool Sequence Error (slot# 4) Ann"});
    EXPECT_EQ(s.md5CheckIndex, 0);

    addCheck('v', "main/pak0.pk3", "D1", 0);
    engine.clearRecords();
    s.md5CheckIndex = 5;
    EXPECT_EQ(ask(3, "N\"x\" SZ1 AT0 LEN16"), 1);
    EXPECT_EQ(engine.console, std::vector<std::string>{"MD5Tool Sequence Error (slot# 4) Ann"});
    EXPECT_EQ(s.md5CheckIndex, 0);

    engine.clearRecords();
    // The range is read leniently: "-6-4" gives 64, and 4294967328, which is 2^32 + 32, wraps to
    // 32. Only the path differs, since its control byte has become a blank. The literal is split
    // because the hex escape would otherwise take in the 0 that follows.
    EXPECT_EQ(ask(3, "N\"main/pak\x01" "0.pk3\" SZ1 AT-6-4 LEN4294967328 D1"), 1);
    EXPECT_EQ(engine.console,
              std::vector<std::string>{"Mismatched MD5Tool File Check [main/pak 0.pk3 AT64 LEN32 : main/pak0.pk3 AT64 "
                                       "LEN32] (slot# 4) Ann"});
    EXPECT_EQ(s.md5CheckIndex, 0);
}

TEST_F(FileCheckReplyTest, ParkedMismatchIsRaisedOnTheNextTurnWithThePathAsText) {
    addCheck('v', "100%s%n.cfg", "D1", 1000);
    stSvSlot& s = named(3, "Ann");
    // The digest is right, but 999 is not the expected 1000. In the log line the tab and the 0x7f
    // become blanks.
    EXPECT_EQ(ask(3, "N\"100%s%n.cfg\" SZ999 AT64 LEN32 D1\t\x7f"), 1);
    EXPECT_EQ(countLines("MD5Tool [\"100%s%n.cfg\" SZ999 AT64 LEN32 D1  ] from (slot# 4) Ann"), 1);
    EXPECT_EQ(s.deferredCode, 9002);
    EXPECT_STREQ(s.deferredText, "MD5Tool Mismatch: 100%s%n.cfg");
    // A second mismatch while one waits changes nothing but the log.
    s.md5CheckIndex = 0;
    testctl::advanceMs(5);
    EXPECT_EQ(ask(3, "N\"100%s%n.cfg\" SZ998 AT64 LEN32 D1"), 1);
    EXPECT_EQ(countLines("MD5Tool ["), 2);
    // A mismatch is parked 40001 ms back, already past the 40 s wait, so the next pulse turn
    // raises it. The 5 ms are those passed since the first mismatch, whose time still stands.
    EXPECT_EQ(s.deferredMs, localClockMs() - 5 - 40001);

    // Gives slot 3 the next pulse turn.
    sv.pulseSlot = 2;
    sv_doClientRelatedChores(game, localClockMs());
    EXPECT_EQ(s.deferredCode, 0);
    EXPECT_EQ(countLines("VIOLATION (MD5TOOL) #9002: Ann (slot #4) MD5Tool Mismatch: 100%s%n.cfg [?(-) 10.0.0.7:27960]"),
              1);
}

TEST_F(FileCheckReplyTest, GameFileAnswersNeedAnEntryAndParkTheirMismatch) {
    stSvSlot& s = named(3, "Ann");
    // With an empty list the answer is dropped without a word, unlike an MD5 answer, which logs a
    // sequence error.
    EXPECT_EQ(ask(3, "Umain/ui.qvm abc 10"), 1);  // nothing to answer
    EXPECT_EQ(s.fileCheckIndex, 0);
    EXPECT_TRUE(engine.console.empty());

    stSvGameFileCheck e = {};
    trf(e.path, sizeof e.path, "%s", "main/ui.qvm");
    // Accepted values are separated by blanks and may be quoted to hold one. An empty value ends
    // the search, so "ccc" behind it is never reached.
    trf(e.accepted, sizeof e.accepted, "%s", "aaa \"b b\" \"\" ccc");
    e.size = 10;
    // Each answer that names the right file uses up one entry, so several copies let the test send
    // several answers in a row.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(namedTableAppend(fileCheckList, &e));
    s.fileCheckUnanswered = 3;
    // Path and value are both compared without case, so this is a match and nothing is parked.
    EXPECT_EQ(ask(3, "UMAIN/UI.QVM \"B B\" 10"), 1);
    EXPECT_EQ(s.fileCheckIndex, 1);
    EXPECT_EQ(s.fileCheckUnanswered, 0);
    EXPECT_EQ(s.deferredCode, 0);

    EXPECT_EQ(ask(3, "Umain/ui.qvm ccc 10"), 1);  // after the empty value: not searched
    EXPECT_EQ(s.fileCheckIndex, 2);
    EXPECT_EQ(s.deferredCode, 80023);
    EXPECT_STREQ(s.deferredText, "Game File Mismatch: main/ui.qvm");

    // Cleared so that the code seen after the next answer must come from it: the value is
    // accepted, but size 11 is not 10.
    s.deferredCode = 0;
    EXPECT_EQ(ask(3, "Umain/ui.qvm aaa 11"), 1);
    EXPECT_EQ(s.deferredCode, 80023);

    EXPECT_EQ(ask(3, "Umain/cgame.qvm aaa 10"), 1);
    // Comparing the whole console also shows that the two parked mismatches printed nothing.
    EXPECT_EQ(engine.console,
              std::vector<std::string>{"Mismatched Filename [main/cgame.qvm : main/ui.qvm] (slot# 4) Ann"});
    // The three answers before this one brought the index to 3; an answer for another file leaves
    // it there.
    EXPECT_EQ(s.fileCheckIndex, 3);
}

using RestrictionHitTest = ClientQueryTest;

// The number after 'V' does not appear in the output; the rest is the reason. A quote at its start
// is dropped while later ones stay, and control bytes and 0x7f become blanks. The hit is logged
// either way, but the kick follows only while qv_sv_restrictions is on. This 'V' arrives as a
// query, so it is not the 'V' that carries a console command.
TEST_F(RestrictionHitTest, HitIsLoggedAndKicksForZeroMinutesWhileRestrictionsAreOn) {
    struct Case {
        std::string query;
        int restrictions;
        std::string reason;
    } cases[] = {
        {"V7 Timenudge too low", 1, "Timenudge too low"},
        {"V7", 1, ""},
        {"V7 \"quoted reason\" and more", 1, "quoted reason\" and more"},
        {"V99 bad\x01" "byte\x7f", 1, "bad byte "},
        {"V7 Timenudge too low", 0, "Timenudge too low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        restart();
        sv.qv_sv_restrictions = c.restrictions;
        stSvSlot& s = named(3, "Ann");
        trf(s.guid, sizeof s.guid, "%s", "0123456789abcdef0123456789ab9876");
        // A second player is needed to see the removal announced to others.
        named(5, "Bob");
        EXPECT_EQ(ask(3, c.query), 1);
        const std::string hit =
            "RESTRICTION: Ann (slot #4) [0123456789abcdef0123456789ab9876(-) 10.0.0.7:27960] " + c.reason;
        const std::string kick = "RESTRICTION: " + c.reason;
        if (!c.restrictions) {
            EXPECT_EQ(engine.console, std::vector<std::string>{hit});
            EXPECT_TRUE(calls("DropClient").empty());
            EXPECT_TRUE(flushAll().empty());
            continue;
        }
        // The hit is logged before the kick it causes.
        EXPECT_EQ(engine.console,
                  (std::vector<std::string>{hit, "Kick Command Issued (" + kick + ") for (4) Ann"}));
        EXPECT_EQ(calls("DropClient"),
                  std::vector<std::string>{"3 You have been kicked via Quorvane (for 0 minutes) ... " + kick});
        EXPECT_EQ(textsTo(5), std::vector<std::string>{withNul("ARemoving \"Ann\" (0 minutes) " + kick)});
        // A kick of zero minutes leaves no record, so the player may come back at once.
        EXPECT_EQ(banList.count, 0);
    }
}

// The hit is logged as for anyone else, and the kick is attempted but refused because of the
// loopback address, which the second line gives as its reason.
TEST_F(RestrictionHitTest, ThePlayerOnTheServerHostIsLoggedAndNotRemoved) {
    stSvSlot& s = named(3, "Ann");
    trf(s.address, sizeof s.address, "%s", "loopback");
    EXPECT_EQ(ask(3, "V1 Timenudge too low"), 1);
    EXPECT_EQ(engine.console,
              (std::vector<std::string>{
                  "RESTRICTION: Ann (slot #4) [?(-) loopback] Timenudge too low",
                  "Ignored Command to kick player in slot# 4 (RESTRICTION: Timenudge too low) ... (loopback)"}));
    EXPECT_TRUE(calls("DropClient").empty());
}

}  // namespace
