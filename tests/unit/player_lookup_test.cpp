/*
 * Checks how typed text is turned into a player slot and how the slots are printed for an
 * administrator. The tests fill the shared sv.slots by hand, call the code under test, then
 * compare its result and the lines gathered in engine.console. Text read as a number picks a slot
 * directly; other text is searched for in the names and must fit one slot alone. Slot numbers
 * count from 1 in typed text and printed lines but from 0 in code. Console records pile up, so
 * they are cleared between calls whose output is compared separately.
 */
#include <string.h>

#include "admin/player_lookup.h"
#include "supervision_fixture.h"

namespace {

class PlayerLookup : public SupervisionTest {
protected:
    // strcpy does not check bounds: the name and its terminating zero must fit the slot's name
    // array.
    void named(int slot, const char* name) {
        strcpy(sv.slots[slot].name, name);
        sv.slots[slot].state = SLOT_INIT;
    }
};

TEST_F(PlayerLookup, BySlotNumber) {
    named(0, "Alpha");
    // A minus sign between digits is passed over, so "1-2" reads as 12 and gives index 11. "5"
    // finds index 4 although nobody was put there: a number needs no occupied slot. The last three
    // values exceed a signed 32-bit int and must be refused, not wrapped into range.
    struct Case {
        const char* text;
        int slot;
    } cases[] = {{"5", 4}, {"1", 0}, {"64", 63}, {"1-2", 11}, {"3x", 2}, {"0", -1}, {"65", -1}, {"99999999999", -1},
                   {"2147483648", -1}, {"6442450944", -1}};
    for (const Case& c : cases) {
        engine.clearRecords();
        EXPECT_EQ(findPlayer(game, c.text), c.slot) << c.text;
        if (c.slot < 0)
            EXPECT_EQ(engine.console, std::vector<std::string>{std::string("Invalid Player Specified: ") + c.text});
        else
            EXPECT_TRUE(engine.console.empty()) << c.text;
    }
}

TEST_F(PlayerLookup, ByAPartOfOneName) {
    named(2, "^1Bad^7Boy");
    named(5, "GoodGirl");
    named(9, "-7 seven");
    named(11, "lolol");
    // "-7" is searched for as a name, while "1-2" above, which starts with a digit, is a number.
    // "o" fits three names, so the matches are printed and the result is still -1. Empty text
    // matches nobody, though it is formally a part of any name.
    struct Case {
        const char* text;
        int slot;
        std::vector<std::string> lines;
    } cases[] = {
        {"bad", 2, {"Matched: ^1Bad^7Boy (slot #3)"}},
        {"GIRL", 5, {"Matched: GoodGirl (slot #6)"}},
        {"-7", 9, {"Matched: -7 seven (slot #10)"}},
        {"lol", 11, {"Matched: lolol (slot #12)"}},  // twice in one name is one match
        {"o", -1,
         {"Matched: ^1Bad^7Boy (slot #3)", "Matched: GoodGirl (slot #6)", "Matched: lolol (slot #12)",
          "Invalid Player Specified: o"}},
        {"BadBoy", -1, {"Invalid Player Specified: BadBoy"}},  // colour codes stay in place
        {"nobody", -1, {"Invalid Player Specified: nobody"}},
        {"", -1, {"Invalid Player Specified: "}},
    };
    for (const Case& c : cases) {
        engine.clearRecords();
        EXPECT_EQ(findPlayer(game, c.text), c.slot) << c.text;
        EXPECT_EQ(engine.console, c.lines) << c.text;
    }
}

TEST(StripColourCodes, RemovesEachCaretAndItsCharacter) {
    // A caret followed by another caret, or by the end, is kept: in "a^^b" the first stays and the
    // second takes the b with it, leaving "a^". The forty-character name shows the cut at 31
    // characters.
    struct Case {
        const char* name;
        const char* stripped;
    } cases[] = {
        {"^1Bad^7Boy", "BadBoy"},
        {"a^", "a^"},
        {"a^^b", "a^"},
        {"^^^", "^^^"},
        {"", ""},
        {"plain", "plain"},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
        {"^1^2^3x", "x"},
    };
    for (const Case& c : cases) EXPECT_STREQ(stripColourCodes(c.name), c.stripped) << c.name;
    // Compares addresses, not text: the result lies in the shared strippedName buffer, so the next
    // call overwrites it.
    EXPECT_EQ(stripColourCodes("abc"), strippedName);
}

TEST(SlotStateName, FourCharactersForEveryState) {
    // Starts at state -1, hence the index state + 1. Values outside the known states give UNKN,
    // and short names are padded with blanks to keep the width.
    const char* expected[] = {"UNKN", "PRE ", "INIT", "UPDT", "OK  ", "SPEC", "SBOT", "UNKN", "UNKN"};
    for (int state = -1; state <= 7; ++state) EXPECT_STREQ(slotStateName(state), expected[state + 1]) << state;
}

TEST_F(PlayerLookup, RegisteredNameLinesShowNumbersAboveOne) {
    stSvNameReg* reg = sv.slots[4].nameReg;
    strcpy(reg[0].name, "^1Fox");
    strcpy(reg[0].status, "(Verified)");
    reg[0].number = 3;
    strcpy(reg[1].name, "Unused");  // no status: holds nothing
    reg[1].number = 5;
    strcpy(reg[2].name, "Fox");
    strcpy(reg[2].status, "Pending");
    reg[2].number = 1;
    stSvRegisteredLines lines;
    registeredNameLines(4, &lines);
    ASSERT_EQ(lines.count, 2);
    EXPECT_STREQ(lines.text[0], "   ^7*REGISTERED \"^1Fox^7\"(3) (Verified)");
    EXPECT_STREQ(lines.text[1], "   ^7*REGISTERED \"Fox^7\" Pending");
    // The same struct is passed again, so the count of 2 from the call before must be reset.
    registeredNameLines(5, &lines);
    EXPECT_EQ(lines.count, 0);
}

TEST_F(PlayerLookup, PlayerListLines) {
    int32_t now = localClockMs();
    stSvSlot& a = sv.slots[0];
    strcpy(a.name, "Alpha");
    strcpy(a.guid, "0123456789abcdef0123456789abcdef");
    strcpy(a.guidStatus, "-");
    strcpy(a.address, "1.2.3.4:27960");
    strcpy(a.scoreText, "\\score\\12\\deaths\\3");
    a.state = SLOT_OK;
    a.power = 1;
    // 60000 ms are 10 tenths of a minute: 10 x 100 / 10 = 100, printed as 10.0.
    a.stateMs = now - 60000;
    a.authCount = 10;
    // A request exactly ten minutes old still counts as recent and one a millisecond older does
    // not, which leaves 2 of these three.
    a.ssRequestMs[0] = now - 600000;
    a.ssRequestMs[1] = now - 600001;
    a.ssRequestMs[2] = now - 5;
    a.osLetter = 'w';
    stSvSlot& b = sv.slots[9];
    strcpy(b.name, "Beta");
    strcpy(b.guid, "?");
    strcpy(b.guidStatus, "LAN");
    strcpy(b.address, "loopback");
    b.state = 7;
    b.power = 10;
    // Less than one tenth of a minute (6000 ms), so the rate is 0.0 despite 50 authentications;
    // dividing by zero tenths must be avoided.
    b.stateMs = now - 5999;
    b.authCount = 50;
    strcpy(b.nameReg[1].name, "Beta");
    strcpy(b.nameReg[1].status, "OK");
    b.nameReg[1].number = 2;

    qv_sv_Plist(game, nullptr);
    std::vector<std::string> expected = {
        "Player List: [Slot #] [GUID] [Address] [Status] [Power] [Auth Rate] [Recent SS] [O/S] [Name]",
        "1  0123456789abcdef0123456789abcdef(-) 1.2.3.4:27960 OK   1 10.0 2 (W) Alpha",
        "10 ?                               (LAN) loopback UNKN 10 0.0 0 ( ) Beta",
        "   ^7*REGISTERED \"Beta^7\"(2) OK",
        "End of Player List (2 Players)",
    };
    EXPECT_EQ(engine.console, expected);

    engine.clearRecords();
    // A slot in this state is left out of both the lines and the count, and its registered name
    // goes with it.
    b.state = SLOT_PRE;
    a.stateMs = now - 90000;  // 15 tenths of a minute: 10 x 100 / 15 = 66
    qv_sv_Plist(game, "STAT");
    expected = {
        "Player List: [Slot #] [GUID] [Address] [Status] [Power] [Auth Rate] [Recent SS] [O/S] [Name]",
        "1  0123456789abcdef0123456789abcdef(-) 1.2.3.4:27960 OK   1 6.6 2 (W) Alpha",
        "   \\score\\12\\deaths\\3",
        "End of Player List (1 Player)",
    };
    EXPECT_EQ(engine.console, expected);
}

TEST_F(PlayerLookup, PlayerListWithNobodyOrAnotherArgument) {
    qv_sv_Plist(game, "stats");
    EXPECT_EQ(engine.console,
              (std::vector<std::string>{
                  "Player List: [Slot #] [GUID] [Address] [Status] [Power] [Auth Rate] [Recent SS] [O/S] [Name]",
                  "End of Player List (0 Players)"}));
    sv.slots[0].state = SLOT_INIT;
    engine.clearRecords();
    qv_sv_Plist(game, "stats");
    EXPECT_EQ(engine.console.size(), 3u) << "only \"stat\" adds the score lines";
}

}  // namespace

