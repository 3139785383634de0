/*
 * Drives the bad-name list through console lines, then checks both the printed reply and the table
 * entry behind it. An added text is kept in upper case with a grace, and a new line either updates
 * a live entry that its text contains or appends one. Deleting blanks an entry but keeps its
 * place, so the numbers of later entries stay valid. The console counts from 1, while the table,
 * findBadName and a player's badNameIndex count from 0.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "admin/bad_names.h"
#include "lists_fixture.h"

namespace {

using BadNames = ListTest;

// Has malloc's signature, so it can be put into tableAllocator to make the next allocation fail.
void* failingAllocator(size_t) { return nullptr; }

// Goes by place, so a deleted entry shows up as an empty string and positions can be compared too.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int i = 0; i < badNameList.count; ++i) out.push_back(tableGet<stSvBadName>(badNameList, i)->text);
    return out;
}

TEST_F(BadNames, AddingStoresTheRestOfTheLineInUpperCase) {
    const struct {
        const char* line;
        const char* message;
        // Holds at most 32 characters: the 36-character input keeps its 26 letters and the digits
        // 0 to 5.
        const char* stored;
        // The sign is dropped, so -12 is stored as 12, and a word that is no number counts as 0.
        int grace;
    } cases[] = {
        {"qv_sv_BadName 30 bad word", "Added Bad Name: \"BAD WORD\" Grace=30", "BAD WORD", 30},
        // The text is the rest of the line: the closing quote stays.
        {"qv_sv_BadName 5 \"two words\"", "Added Bad Name: \"TWO WORDS\"\" Grace=5", "TWO WORDS\"", 5},
        {"qv_sv_BadName -12 minus", "Added Bad Name: \"MINUS\" Grace=12", "MINUS", 12},
        {"qv_sv_BadName none cheater", "Added Bad Name: \"CHEATER\" Grace=0", "CHEATER", 0},
        {"qv_sv_BadName 1 abcdefghijklmnopqrstuvwxyz0123456789",
         "Added Bad Name: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\" Grace=1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 1},
    };
    // The list fills up over the loop, so the new entry is the last one. No case may contain an
    // earlier text, or its line would update that entry instead.
    for (const auto& c : cases) {
        EXPECT_EQ(replyLine(c.line), c.message);
        const stSvBadName* e = tableGet<stSvBadName>(badNameList, badNameList.count - 1);
        EXPECT_STREQ(e->text, c.stored);
        EXPECT_EQ(e->grace, c.grace);
    }
    EXPECT_EQ(replyLine("qv_sv_BadName 10"), "Invalid (Empty) Bad Name Specified");
    EXPECT_EQ(replyLine("qv_sv_BadName"), "Invalid (Empty) Bad Name Specified");
    EXPECT_EQ(badNameList.count, 5);
}

TEST_F(BadNames, ALiveTextInsideTheNewOneOnlyChangesItsGrace) {
    run("qv_sv_BadName 10 cheat");
    // CHEATER contains CHEAT, so entry 0 takes grace 20 and keeps its shorter text.
    EXPECT_EQ(replyLine("qv_sv_BadName 20 CHEATER"), "Updated Bad Name: \"CHEAT\" Grace=20");
    EXPECT_EQ(replyLine("qv_sv_BadName 25 cheat"), "Updated Bad Name: \"CHEAT\" Grace=25");
    // Contained in a listed text rather than containing it: a new entry.
    EXPECT_EQ(replyLine("qv_sv_BadName 3 HEA"), "Added Bad Name: \"HEA\" Grace=3");
    EXPECT_EQ(texts(), (std::vector<std::string>{"CHEAT", "HEA"}));
    EXPECT_EQ(tableGet<stSvBadName>(badNameList, 0)->grace, 25);
    // A deleted text is no longer live: a text holding it is appended.
    run("qv_sv_BadName 4 hack");
    // Slot 3 is HACK, after CHEAT and HEA.
    run("qv_sv_BadNameDel 3");
    EXPECT_EQ(replyLine("qv_sv_BadName 7 hacker"), "Added Bad Name: \"HACKER\" Grace=7");
    // The deleted place still counts: HACKER becomes the fourth entry instead of filling slot 3.
    EXPECT_EQ(texts(), (std::vector<std::string>{"CHEAT", "HEA", "", "HACKER"}));
}

TEST_F(BadNames, ListingShowsDeletedPlacesUnderTheirNumbers) {
    EXPECT_EQ(reply("qv_sv_BadNameList"), (std::vector<std::string>{"Slot: Grace Filter", "End of Bad Name List (0 BadNames)"}));
    run("qv_sv_BadName 10 one");
    run("qv_sv_BadName 20 two");
    run("qv_sv_BadName 30 three");
    EXPECT_EQ(replyLine("qv_sv_BadNameDel 2"), "BadName Deleted: 20 \"TWO\"");
    EXPECT_EQ(replyLine("qv_sv_BadNameDel 2"), "BadName Deleted: 20 \"\"") << "deleting again is accepted";
    // The closing line counts live entries only: three places, one deleted, gives 2.
    EXPECT_EQ(reply("qv_sv_BadNameList"), (std::vector<std::string>{"Slot: Grace Filter", "1: 10 \"ONE\"", "2: 20 *DELETED*",
                                                                     "3: 30 \"THREE\"", "End of Bad Name List (2 BadNames)"}));
    run("qv_sv_BadNameDel 3");
    EXPECT_EQ(reply("qv_sv_BadNameList").back(), "End of Bad Name List (1 BadName)");
    // The list has slots 1 to 3, so 0 and 4 miss it on either side; a missing number is refused
    // likewise.
    for (const char* line : {"qv_sv_BadNameDel 0", "qv_sv_BadNameDel 4", "qv_sv_BadNameDel"})
        EXPECT_EQ(replyLine(line), "Invalid Slot# Specified") << line;
    EXPECT_EQ(replyLine("qv_sv_BadNameDel -1"), "BadName Deleted: 10 \"ONE\"");
}

TEST_F(BadNames, PlayersNeverKeepAnIndexOfAGoneEntry) {
    run("qv_sv_BadName 10 one");
    run("qv_sv_BadName 20 two");
    stSvSlot& a = player(0, "a", "g");
    stSvSlot& b = player(1, "b", "g");
    // Index 1 is the entry that the console calls slot 2.
    a.badNameIndex = 1;
    b.badNameIndex = 0;
    run("qv_sv_BadNameDel 2");
    EXPECT_EQ(a.badNameIndex, -1);
    EXPECT_EQ(b.badNameIndex, 0);
    EXPECT_EQ(replyLine("QV_SV_BADNAMEEMPTY"), "Bad Name List (in Memory) has been Emptied");
    for (const stSvSlot& s : sv.slots) EXPECT_EQ(s.badNameIndex, -1);
    EXPECT_EQ(badNameList.count, 0);
    EXPECT_EQ(badNameList.capacity, 4) << "the storage is kept";
    EXPECT_EQ(replyLine("qv_sv_BadName 5 three"), "Added Bad Name: \"THREE\" Grace=5");
    EXPECT_EQ(reply("qv_sv_BadNameList")[1], "1: 5 \"THREE\"");
}

TEST_F(BadNames, FindingMatchesTheFirstLiveTextInListOrder) {
    run("qv_sv_BadName 1 cheat");
    run("qv_sv_BadName 1 hack");
    run("qv_sv_BadName 1 bot");
    // HACK comes first in the name, but CHEAT comes first in the list, and the list decides.
    EXPECT_EQ(findBadName("XHACKCHEATX"), 0);
    EXPECT_EQ(findBadName("ROBOTHACK"), 1);
    EXPECT_EQ(findBadName("CLEAN"), -1);
    run("qv_sv_BadNameDel 1");
    EXPECT_EQ(findBadName("XHACKCHEATX"), 1);
}

TEST_F(BadNames, TheConfigurationSectionHoldsTheLiveEntries) {
    run("qv_sv_BadName 10 one");
    run("qv_sv_BadName 20 two words");
    run("qv_sv_BadName 30 three");
    run("qv_sv_BadNameDel 1");
    std::string path = dir + "/section.cfg";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    writeBadNameSection(f);
    fclose(f);
    // ONE was deleted and is left out. The lower-case command still runs when loaded below, as
    // command names ignore case.
    EXPECT_EQ(readFile(path), "qv_sv_badname 20 TWO WORDS\r\nqv_sv_badname 30 THREE\r\n");
    // Running the section again only sets the graces again.
    tableGet<stSvBadName>(badNameList, 1)->grace = 99;
    run("qv_sv_Load section.cfg");
    // Each line finds its own text live and updates it, so the count stays at 3, the deleted place
    // included.
    EXPECT_EQ(badNameList.count, 3);
    EXPECT_EQ(tableGet<stSvBadName>(badNameList, 1)->grace, 20);
}

TEST_F(BadNames, ATableThatCannotGrowIsLeftAsItWas) {
    tableAllocator = failingAllocator;
    EXPECT_EQ(replyLine("qv_sv_BadName 1 word"), "ERROR Attempting to Add Bad Name");
    // A failed add must not leave a counted entry without storage behind it.
    EXPECT_EQ(badNameList.count, 0);
}

}  // namespace
