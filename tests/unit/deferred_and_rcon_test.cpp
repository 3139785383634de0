// Violations a client reports, parked and raised later by the chores, and
// the console commands a player may run through the rcon list.
#include <stdlib.h>

#include "admin/rcon_filters.h"
#include "client_messages_fixture.h"
#include "console_lines.h"
#include "supervision/chores.h"

namespace {

using DeferredReportTest = ClientMessageTest;

// The park time is set back by the random value modulo 30000, which shortens the wait before the
// chores raise the violation. With 4321 the report counts as 4321 ms old at once, leaving 35680 ms
// until it is more than 40 s old.
TEST_F(DeferredReportTest, FirstReportIsParkedBackDatedAndLaterOnesIgnored) {
    stSvSlot& s = player(3);
    testctl::setRandom([] { return 64321; });  // 64321 % 30000 = 4321
    EXPECT_EQ(message(3, "T10008"), 1);
    EXPECT_EQ(s.deferredCode, 10008);
    EXPECT_EQ(s.deferredMs, localClockMs() - 4321);
    EXPECT_EQ(s.deferredText[0], 0);
    testctl::advanceMs(500);
    EXPECT_EQ(message(3, "T20003"), 1);
    EXPECT_EQ(s.deferredCode, 10008);
    // Taking off the 500 ms that have passed gives the first report's time again: the second
    // report replaced neither code nor time.
    EXPECT_EQ(s.deferredMs, localClockMs() - 500 - 4321);
    // Parking is silent. Nothing is printed or sent until the chores raise the violation.
    EXPECT_TRUE(engine.console.empty());
    EXPECT_TRUE(flushAll().empty());
}

// Blanks are skipped, one sign is accepted and reading stops at the first character that is no
// digit, so "  +42x7" gives 42. Text without digits gives 0, and values outside 32 bits are held
// at the nearest limit.
TEST_F(DeferredReportTest, CodeIsReadAsASignedDecimal) {
    struct Case {
        std::string text;
        int32_t code;
    } cases[] = {
        {"T", 0}, {"Tabc", 0}, {"T0", 0}, {"T-5", -5}, {"T  +42x7", 42}, {"T 50001 trailing", 50001},
        {"T99999999999", INT32_MAX}, {"T-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs a slot with nothing parked, since a pending code would make the slot
        // ignore the new report.
        restart();
        stSvSlot& s = player(3);
        message(3, c.text);
        EXPECT_EQ(s.deferredCode, c.code);
        // Nothing pending after a 0: the next report is taken.
        message(3, "T7");
        EXPECT_EQ(s.deferredCode, c.code ? c.code : 7);
    }
}

TEST_F(DeferredReportTest, ChoresRaiseItOnceMoreThan40sHavePassedAndClearIt) {
    stSvSlot& s = player(3);
    trf(s.name, sizeof s.name, "%s", "Cat");
    // A random value of 0 means no back-dating, so the 40 s run from the report itself.
    testctl::setRandom([] { return 0; });
    message(3, "T50001");
    // Parked violations are raised on the slot's pulse turn.
    auto pulseTurnOfSlot3 = [&] {
        // The pass steps pulseSlot on before it serves a slot, so 2 gives the turn to slot 3.
        sv.pulseSlot = 2;
        sv_doClientRelatedChores(game, localClockMs());
    };
    // Exactly 40000 ms is not enough; the violation is raised one millisecond later.
    testctl::advanceMs(40000);
    pulseTurnOfSlot3();
    EXPECT_EQ(s.deferredCode, 50001);
    testctl::advanceMs(1);
    pulseTurnOfSlot3();
    EXPECT_EQ(s.deferredCode, 0);
    EXPECT_EQ(engine.consoleCount("VIOLATION (AIMBOT) #50001: Cat (slot #4) Violation (AIMBOT) #50001 [?(-) 10.0.0.7:27960]"),
              1);
    // Raised once: a later pass finds nothing parked.
    pulseTurnOfSlot3();
    EXPECT_EQ(calls("DropClient").size(), 1u);
}

// The parked text holds printf directives and must come out unchanged, which it would not if it
// were used as a format string.
TEST_F(DeferredReportTest, ParkedTextIsShownAsGivenAndOnlyPlayersInStates1To3AreRaised) {
    for (int state : {SLOT_PRE, SLOT_INIT, SLOT_UPDT, SLOT_OK, SLOT_SPEC, SLOT_SBOT}) {
        SCOPED_TRACE(state);
        restart();
        stSvSlot& s = player(1);
        s.state = state;
        s.deferredCode = 50001;
        // One millisecond past the wait, so the state alone decides whether the violation is
        // raised.
        s.deferredMs = localClockMs() - 40001;
        trf(s.deferredText, sizeof s.deferredText, "%s", "100%s%n of it");
        sv_doClientRelatedChores(game, localClockMs());
        // This relies on the order of the state constants: INIT to OK form one run, with PRE below
        // it and SPEC and SBOT outside.
        bool raised = state >= SLOT_INIT && state <= SLOT_OK;
        EXPECT_EQ(s.deferredCode, raised ? 0 : 50001);
        EXPECT_EQ(countLines("VIOLATION (AIMBOT) #50001:  (slot #2) 100%s%n of it"), raised ? 1 : 0);
    }
}

class PlayerRconTest : public ClientMessageTest {
protected:
    void SetUp() override {
        ClientMessageTest::SetUp();
        // The two entries need different power, so a player with 20 may restart the map but not
        // change it.
        runConsoleLine(engine, game, "QV_SV_RCON 50 map");
        runConsoleLine(engine, game, "QV_SV_RCON 10 map_restart");
        // Drops whatever the two console lines left behind, so the tests can compare complete
        // lists of calls and lines.
        engine.clearRecords();
    }
    void TearDown() override {
        // rconList is a global and would carry these entries into the next test.
        tableFree(rconList);
        ClientMessageTest::TearDown();
    }
    // The default guid ends in 9876, the four characters by which the announcement identifies the
    // player.
    stSvSlot& rconPlayer(int power, const char* guid = "0123456789abcdef0123456789ab9876") {
        stSvSlot& s = player(5, guid);
        s.power = power;
        trf(s.name, sizeof s.name, "%s", "Dee");
        return s;
    }
};

// A command runs only if a list entry fits and the player's power reaches it; the command word is
// compared without case, so "MAP" meets the "map" entry. A semicolon, line break, tab or other
// control byte refuses it even at power 100.
TEST_F(PlayerRconTest, PermittedCommandIsAnnouncedThenRunAsReceived) {
    struct Case {
        int power;
        std::string command;
        bool permitted;
    } cases[] = {
        {20, "map_restart", true},
        {20, "MAP vrdm3", false},  // only the first entry fits, and needs 50
        {60, "MAP vrdm3", true},
        {9, "map_restart", false},
        {100, "kick 3", false},  // no entry
        {100, "kick 3;quit", false},
        {100, "map x;quit", false},
        {100, "map x\rquit", false},
        {100, "map x\nquit", false},
        {100, std::string("map \x01x"), false},
        {100, "map\tx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        engine.clearRecords();
        rconPlayer(c.power);
        // The result is 1 for refused commands too: it says that the message was taken, not that
        // the command ran.
        EXPECT_EQ(message(5, "V" + c.command), 1);
        if (!c.permitted) {
            // A refusal leaves no trace, neither a call nor a console line.
            EXPECT_TRUE(engine.calls.empty());
            EXPECT_TRUE(engine.console.empty());
            continue;
        }
        EXPECT_EQ(engine.console, std::vector<std::string>{"QV_RCON " + c.command + " from 9876 Dee"});
        // The say line must come first, so players read who sent a command before it takes effect.
        EXPECT_EQ(calls("Cmd_Exec"), (std::vector<std::string>{"say QV_RCON " + c.command + " from 9876 Dee", c.command}));
    }
    EXPECT_TRUE(flushAll().empty());
}

TEST_F(PlayerRconTest, OnlyAPlayerInStateOkIsHeard) {
    for (int state : {SLOT_PRE, SLOT_INIT, SLOT_UPDT, SLOT_SPEC, SLOT_SBOT}) {
        SCOPED_TRACE(state);
        engine.clearRecords();
        // The power and the command would pass, so only the state can stop it.
        rconPlayer(100).state = state;
        message(5, "Vmap_restart");
        EXPECT_TRUE(engine.calls.empty());
    }
}

// In the announcement double quotes become single ones and a semicolon a blank, because either
// could end or split the say command. The byte 0x7f stays in the say line but is printed as a dot
// on the console. The guid "?" has no four characters to show, which leaves two blanks after
// "from".
TEST_F(PlayerRconTest, SayLineIsTamedButTheCommandRunsAsReceived) {
    stSvSlot& s = rconPlayer(60, "?");
    trf(s.name, sizeof s.name, "%s", "A;b\"c\x7f");
    message(5, "Vmap \"big one\"");
    EXPECT_EQ(calls("Cmd_Exec"),
              (std::vector<std::string>{"say QV_RCON map 'big one' from  A b'c\x7f", "map \"big one\""}));
    EXPECT_EQ(engine.console, std::vector<std::string>{"QV_RCON map 'big one' from  A b'c."});
}

}  // namespace
