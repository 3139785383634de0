// The dispatch of client messages by their letter, console text, the hand-over
// of queries, client ready and the restriction notice it sends.
#include "admin/name_locks.h"
#include "base/keyed_table.h"
#include "client_messages_fixture.h"
#include "console_lines.h"
#include "query_handover.h"

namespace {

// Hands messages straight to the dispatch and checks the return value, the slot, the console and
// the texts queued in reply. The first letter picks the handler: A prints console text, B passes a
// query on, D reports the client ready and J starts a session. Ready and session start can both
// lead to the restriction notice, which is put together from the settings and the name-lock table
// and recorded in noticeSent. Table tests call restart() for each case, and settings have to be
// changed after it, since it makes the state fresh.
const char kGuid[] = "0123456789abcdef0123456789ab9876";
// What a fresh state sends, as these two items are in force by default. The leading A is the
// message letter.
const std::string kNotice = "AWARNING: ^7QV Kicks for Non-standard Characters and All QV Restrictions on this Server";

using DispatchTest = ClientMessageTest;

TEST_F(DispatchTest, LettersWithoutAHandlerAreIgnoredUnread) {
    // @ and [ are the neighbours of A and Z. 0xC1 is A with the top bit set and must not be taken
    // for it; as a signed char it is negative. The empty message is just the NUL the fixture adds.
    const std::string ignored[] = {"a", "W", "Z", "C", "I", "K", "N", "S", "", "5", "\x80x", "\xC1", "[", "@"};
    for (const std::string& m : ignored) {
        SCOPED_TRACE(m);
        restart();
        stSvSlot& s = player(4);
        s.state = SLOT_INIT;
        stSvSlot before = s;
        EXPECT_EQ(message(4, m), 1);
        EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
        EXPECT_TRUE(engine.console.empty());
        EXPECT_TRUE(flushAll().empty());
        EXPECT_EQ(lastQuerySeen.count, 0);
    }
}

TEST_F(DispatchTest, QueryIsHandedOnAfterItsLetter) {
    player(6);
    // The length is given because the NUL inside would otherwise end the string. 11 of the 12
    // bytes are handed on, those after the NUL included, while the comparison as a C string stops
    // after Dcheck.
    const std::string m("BDcheck\0tail", 12);
    EXPECT_EQ(message(6, m), 1);
    EXPECT_EQ(lastQuerySeen.count, 1);
    EXPECT_EQ(lastQuerySeen.slot, 6);
    EXPECT_EQ(lastQuerySeen.length, 11);
    EXPECT_STREQ(lastQuerySeen.text, "Dcheck");
}

TEST_F(DispatchTest, ConsoleTextNamesThePlayerAndShowsOnlyPrintableBytes) {
    // The last four characters of a GUID are shown; ? and NO_GUID leave that place empty. One
    // literal is split after \x01 because the b would be read as another hex digit. Control bytes
    // and 0x7f turn into dots, while 0xe9 stays.
    struct Case {
        const char* guid;
        std::string text;
        const char* line;
    } cases[] = {
        {kGuid, "hello", "[From #5 9876(-) Bob] hello"},
        {"?", "hello", "[From #5 (-) Bob] hello"},
        {"NO_GUID", "hi", "[From #5 (-) Bob] hi"},
        // Printed as an argument, never as the format.
        {kGuid, "%s%n%d", "[From #5 9876(-) Bob] %s%n%d"},
        {kGuid, "a\x01" "b\x1f\x7f\r\nc\xe9", "[From #5 9876(-) Bob] a.b....c\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        engine.clearRecords();
        stSvSlot& s = player(4, c.guid);
        trf(s.name, sizeof s.name, "%s", "Bob");
        trf(s.guidStatus, sizeof s.guidStatus, "%s", "-");
        EXPECT_EQ(message(4, "A" + c.text), 1);
        EXPECT_EQ(engine.console, std::vector<std::string>{c.line});
        EXPECT_TRUE(flushAll().empty());
    }
}

TEST_F(DispatchTest, ReadyPutsThePlayerInStateOkAfterTheNoticeAndAsksForNameClaims) {
    stSvSlot& s = player(2);
    s.state = SLOT_INIT;
    // Moves the clock on, so that stateMs can match only if the change of state stamped it.
    testctl::advanceMs(1500);
    EXPECT_EQ(message(2, "Dw and the rest"), 1);
    EXPECT_EQ(s.state, SLOT_OK);
    EXPECT_EQ(s.stateMs, localClockMs());
    EXPECT_EQ(s.osLetter, 'W');
    EXPECT_EQ(s.noticeSent, 1);
    EXPECT_EQ(textsTo(2), (std::vector<std::string>{withNul(kNotice), std::string("BI", 3)}));

    // Once ready, a second one changes and sends nothing.
    s.authCount = 4;
    // A message that took effect would overwrite both values, authCount with 0 and osLetter with
    // L.
    s.osLetter = 'Q';
    testctl::advanceMs(1000);
    EXPECT_EQ(message(2, "Dl"), 1);
    EXPECT_EQ(s.authCount, 4);
    EXPECT_EQ(s.osLetter, 'Q');
    EXPECT_TRUE(textsTo(2).empty());
}

TEST_F(DispatchTest, ReadyCases) {
    // The byte after D is stored in upper case, one that is no ASCII letter stays as it is, and D
    // alone leaves 0. BI goes out when the slot becomes OK and holds no registered name; its
    // length of 3 takes in the NUL.
    struct Case {
        const char* what;
        int state;
        std::string msg;
        bool registered;  // first name-registration record holds a name
        bool restrictions;
        int stateAfter;
        char osLetter;
        std::vector<std::string> texts;
        int noticeSent;
    } cases[] = {
        {"letter alone", SLOT_INIT, "D", false, false, SLOT_OK, 0, {std::string("BI", 3)}, 0},
        {"registered player", SLOT_INIT, "Dm", true, true, SLOT_OK, 'M', {withNul(kNotice)}, 1},
        {"every restriction off", SLOT_INIT, "Dl", false, false, SLOT_OK, 'L', {std::string("BI", 3)}, 0},
        {"during a download", SLOT_UPDT, "Dw", true, false, SLOT_OK, 'W', {}, 0},
        {"spectator", SLOT_SPEC, "D\xe9", true, false, SLOT_OK, '\xe9', {}, 0},
        // A late datagram for a departed slot, or a bot's slot, makes no player.
        {"free slot", SLOT_PRE, "Dw", false, true, SLOT_PRE, 0, {}, 0},
        {"bot", SLOT_SBOT, "Dw", false, true, SLOT_SBOT, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        if (!c.restrictions) noRestrictions();
        stSvSlot& s = player(7);
        s.state = c.state;
        s.authCount = 3;
        if (c.registered) trf(s.nameReg[0].name, sizeof s.nameReg[0].name, "%s", "Claimed");
        EXPECT_EQ(message(7, c.msg), 1);
        EXPECT_EQ(s.state, c.stateAfter);
        EXPECT_EQ(s.osLetter, c.osLetter);
        // The change to OK clears the count; a message without effect leaves the 3.
        EXPECT_EQ(s.authCount, c.stateAfter == c.state ? 3 : 0);
        EXPECT_EQ(textsTo(7), c.texts);
        EXPECT_EQ(s.noticeSent, c.noticeSent);
    }
}

class RestrictionNoticeTest : public ClientMessageTest {
protected:
    void TearDown() override {
        keyedTablesRelease();
        ClientMessageTest::TearDown();
    }
};

TEST_F(RestrictionNoticeTest, ListsTheRulesInForceInOrder) {
    // 999 switches the change period off and 998 is already in force. The alias rule needs both
    // the enforcement and a limit above 0, and a limit of 1 is worded in the singular. set is a
    // plain function pointer, so the lambdas capture nothing and work on sv.
    struct Case {
        const char* what;
        void (*set)();
        const char* items;  // "" = no notice
    } cases[] = {
        {"defaults", [] {}, "Non-standard Characters and All QV Restrictions"},
        {"none", [] { noRestrictions(); }, ""},
        {"change period 998", [] { noRestrictions(); sv.qv_sv_changePeriod = 998; }, "Name Spamming"},
        {"duplicate grace", [] { noRestrictions(); sv.qv_sv_dupNameGrace = 5; }, "Name Stealing"},
        {"one alias", [] { noRestrictions(); sv.qv_sv_aliasmaxenforce = 1; sv.qv_sv_aliasmax = 1; }, "More than 1 Alias"},
        {"three aliases", [] { noRestrictions(); sv.qv_sv_aliasmaxenforce = 1; sv.qv_sv_aliasmax = 3; },
         "More than 3 Aliases"},
        {"alias limit 0", [] { noRestrictions(); sv.qv_sv_aliasmaxenforce = 1; sv.qv_sv_aliasmax = 0; }, ""},
        {"alias limit not enforced", [] { noRestrictions(); sv.qv_sv_aliasmax = 4; }, ""},
        {"every item",
         [] {
             sv.qv_sv_changePeriod = 10;
             sv.qv_sv_dupNameGrace = 30;
             sv.qv_sv_extChar = 0;
             sv.qv_sv_aliasmaxenforce = 1;
             sv.qv_sv_aliasmax = 2;
             sv.qv_sv_restrictions = 1;
         },
         "Name Spamming and Name Stealing and Non-standard Characters and More than 2 Aliases and All QV Restrictions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        c.set();
        stSvSlot& s = player(3);
        s.state = SLOT_INIT;
        message(3, "Dw");
        std::vector<std::string> expected;
        if (c.items[0])
            expected.push_back(withNul(std::string("AWARNING: ^7QV Kicks for ") + c.items + " on this Server"));
        expected.push_back(std::string("BI", 3));
        EXPECT_EQ(textsTo(3), expected);
        EXPECT_EQ(s.noticeSent, c.items[0] ? 1 : 0);
    }
}

TEST_F(RestrictionNoticeTest, LockedNamesCountOnlyWhileALockLives) {
    noRestrictions();
    registerNameLocks();
    stSvSlot& s = player(3);
    s.state = SLOT_INIT;
    message(3, "Dw");
    EXPECT_EQ(textsTo(3), std::vector<std::string>{std::string("BI", 3)});

    runConsoleLine(engine, game, "QV_SV_NAMELOCK 00ff Owner");
    ASSERT_EQ(nameLockCount(), 1);
    // Ready does nothing in state OK, so the slot goes back to INIT. The first ready had no rule
    // to tell of, which leaves noticeSent at 0.
    s.state = SLOT_INIT;
    message(3, "Dw");
    EXPECT_EQ(textsTo(3), (std::vector<std::string>{withNul("AWARNING: ^7QV Kicks for Locked Names on this Server"),
                                                     std::string("BI", 3)}));
}

TEST_F(RestrictionNoticeTest, NoticeForAFreeSlotCountsAsSentThoughItGoesNowhere) {
    // The default rules are in force, so there is a notice to send. A ready message for a free
    // slot leaves noticeSent at 0, as ReadyCases shows; a session start sets it all the same.
    stSvSlot& s = player(5);
    s.state = SLOT_PRE;
    // The session start's call reaches it for any state.
    s.sessionId = 0;
    message(5, std::string("J\x01\x02\x03\x04", 5));
    EXPECT_EQ(s.noticeSent, 1);
    EXPECT_TRUE(textsTo(5).empty());
}

}  // namespace
