/*
 * Drives the power list through console commands and checks four places that must agree: the
 * reply, powerList in memory, the power of the player slots, and the qvpower.dat journal.
 * qv_sv_Power takes a player's slot number and adds or updates the entry for that player's GUID.
 * qv_sv_PowerPoints takes the number of a list entry instead and passes the points on to the
 * players with its GUID. Accepted changes add a line to the journal, from which loadPowerFile
 * rebuilds the list. GUIDs are compared without regard to case throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/power.h"
#include "base/table_index.h"
#include "data/data_files.h"
#include "lists_fixture.h"

namespace {

using Power = ListTest;

// Both are in lower case, so that tests can pass an upper-case form and show that case is ignored.
const char kGuidA[] = "0123456789abcdef0123456789abcdef";
const char kGuidB[] = "fedcba9876543210fedcba9876543210";

// Put in place of tableAllocator to make the growth of a table fail.
void* failingAllocator(size_t) { return nullptr; }

TEST_F(Power, RefusedArgumentsChangeNothing) {
    player(2, "Waiting", kGuidA, SLOT_INIT);
    // The order of the checks shows in the rows: slot number first, then points, then status, so
    // "3 101" complains about the points although slot 3 is not OK either. Text without a leading
    // number reads as 0, and 4294967295 is held at 2147483647 instead of wrapping to -1. The
    // PowerPoints rows fail because the list is still empty.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"qv_sv_Power 0 50", "Invalid Slot #0 Specified"},
        {"qv_sv_Power 65 50", "Invalid Slot #65 Specified"},
        {"qv_sv_Power", "Invalid Slot #0 Specified"},
        {"qv_sv_Power x9 50", "Invalid Slot #0 Specified"},
        {"qv_sv_Power 3 101", "Invalid Power Points Specified: 101"},
        {"qv_sv_Power 3 4294967295", "Invalid Power Points Specified: 2147483647"},
        {"qv_sv_Power 3 50", "Only players with status of OK can be added to the Power List"},
        {"qv_sv_Power 4 50", "Only players with status of OK can be added to the Power List"},
        {"qv_sv_PowerPoints 1 50", "Invalid Player Power Slot #: 1"},
        {"qv_sv_PowerPoints 0 50", "Invalid Player Power Slot #: 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(replyLine(c.line), c.message);
    EXPECT_EQ(powerList.count, 0);
    // The journal is not even created by a refused command.
    EXPECT_FALSE(fileExists(dir + "/qvpower.dat"));
}

TEST_F(Power, AddingAndUpdatingJournalOneLineEach) {
    stSvSlot& a = player(0, "^1Big Al", kGuidA);
    // A minus sign is skipped, so -5 reads as 5.
    EXPECT_EQ(replyLine("qv_sv_Power 1 -5"), "Power Record Added for ^1Big Al");
    EXPECT_EQ(a.power, 5);
    // The same GUID in other case under another name updates the entry and keeps its name.
    stSvSlot& b = player(7, "Renamed", "0123456789ABCDEF0123456789ABCDEF");
    // Zero is a valid number of points and does not remove the entry.
    EXPECT_EQ(replyLine("qv_sv_Power 8 0"), "Power Record Updated for Renamed");
    EXPECT_EQ(b.power, 0);
    EXPECT_EQ(a.power, 5) << "only the named slot gets the new power at once";
    player(3, "Other", kGuidB);
    EXPECT_EQ(replyLine("qv_sv_Power 4 100"), "Power Record Added for Other");

    // Three commands leave two entries, since the second one met the GUID of the first. That entry
    // took the new points but kept the spelling of its GUID and its name, while the journal line
    // below carries those of the player named in the command.
    ASSERT_EQ(powerList.count, 2);
    const stSvPowerEntry* e = tableGet<stSvPowerEntry>(powerList, 0);
    EXPECT_EQ(e->points, 0);
    EXPECT_STREQ(e->guid, kGuidA);
    EXPECT_STREQ(e->name, "^1Big Al");
    // The name holds a blank, so it is quoted for the loader's fields.
    EXPECT_EQ(homeFile("qvpower.dat"), journalLine(std::string("5 ") + kGuidA + " \"^1Big Al\"") +
                                           journalLine("0 0123456789ABCDEF0123456789ABCDEF Renamed") +
                                           journalLine(std::string("100 ") + kGuidB + " Other"));
}

TEST_F(Power, AGuidWithABlankComesBackFromTheJournal) {
    player(0, "Odd", "deadbeef cafe");
    EXPECT_EQ(replyLine("qv_sv_Power 1 40"), "Power Record Added for Odd");
    EXPECT_EQ(homeFile("qvpower.dat"), journalLine("40 \"deadbeef cafe\" Odd"));
    // Emptying the list first ensures that the entry found afterwards came from the file. Without
    // the quotes around the GUID, the blank would split it into two fields.
    tableFree(powerList);
    loadPowerFile(&game.record);
    ASSERT_EQ(powerList.count, 1);
    const stSvPowerEntry* e = findPowerEntry("deadbeef cafe");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->points, 40);
}

TEST_F(Power, ListingFiltersByGuidOrNameWithoutCase) {
    player(0, "Alpha", kGuidA);
    player(1, "Bravo", kGuidB);
    run("qv_sv_Power 1 20");
    run("qv_sv_Power 2 30");
    const std::string head = "Player Power List: [Slot #] [GUID] [Points] [Name]";
    const std::string lineA = std::string("1  ") + kGuidA + " 20 Alpha";
    const std::string lineB = std::string("2  ") + kGuidB + " 30 Bravo";
    // The filter may match any part of the GUID or the name. The number at the start of a line is
    // the position in the power list, not the player's slot, and it is the number that
    // qv_sv_PowerPoints expects; Bravo therefore keeps 2 when listed alone.
    const struct {
        const char* line;
        std::vector<std::string> listed;
        const char* end;
    } cases[] = {
        {"qv_sv_PowerList", {lineA, lineB}, "End of Player Power List (2 Players Displayed)"},
        {"qv_sv_PowerList ALP", {lineA}, "End of Player Power List (1 Player Displayed)"},
        {"qv_sv_PowerList FEDCBA98", {lineB}, "End of Player Power List (1 Player Displayed)"},
        {"qv_sv_PowerList nobody", {}, "End of Player Power List (0 Players Displayed)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> want{head};
        want.insert(want.end(), c.listed.begin(), c.listed.end());
        want.push_back(c.end);
        EXPECT_EQ(reply(c.line), want) << c.line;
    }
}

TEST_F(Power, PointsOfAnEntryReachEveryPlayerWithItsGuid) {
    player(0, "Alpha", kGuidA);
    run("qv_sv_Power 1 20");
    // This player is not yet OK and writes the GUID in upper case; neither keeps the new points
    // from reaching the slot.
    stSvSlot& twin = player(5, "Twin", "0123456789ABCDEF0123456789ABCDEF", SLOT_INIT);
    stSvSlot& other = player(6, "Other", kGuidB);
    other.power = 1;
    // Unchanged points are answered without a write, which is why the journal at the end holds two
    // lines and not three.
    EXPECT_EQ(replyLine("qv_sv_PowerPoints 1 20"), "Player already has 20 Power Points");
    EXPECT_EQ(replyLine("qv_sv_PowerPoints 1 101"), "Invalid Power Points Specified: 101");
    // The message names the entry by the last four characters of its GUID.
    EXPECT_EQ(replyLine("qv_sv_PowerPoints -1 77"), "Player cdef updated to 77 Power Points");
    EXPECT_EQ(sv.slots[0].power, 77);
    EXPECT_EQ(twin.power, 77);
    EXPECT_EQ(other.power, 1);
    EXPECT_EQ(tableGet<stSvPowerEntry>(powerList, 0)->points, 77);
    EXPECT_EQ(homeFile("qvpower.dat"), journalLine(std::string("20 ") + kGuidA + " Alpha") +
                                           journalLine(std::string("77 ") + kGuidA + " Alpha"));
}

// Every player without a GUID shares its text: an entry under it would hand
// its points to all of them, so none is made and an old one answers nobody.
TEST_F(Power, NoEntryIsKeyedByTheTextOfPlayersWithoutAGuid) {
    stSvSlot& hostile = player(0, "Hostile", "NO_GUID");
    EXPECT_EQ(replyLine("qv_sv_Power 1 90"), "Players without a GUID of their own cannot be added to the Power List");
    EXPECT_EQ(powerList.count, 0);
    EXPECT_FALSE(fileExists(dir + "/qvpower.dat"));
    // As the journal of an older version may bring one back.
    stSvPowerEntry e{};
    // These entries are appended directly because the command refuses to make them. The look-up
    // has to turn the text down itself, even though a matching entry is in the list.
    e.points = 90;
    for (const char* text : {"NO_GUID", "?", ""}) {
        trf(e.guid, sizeof e.guid, "%s", text);
        namedTableAppend(powerList, &e);
        EXPECT_EQ(findPowerEntry(text), nullptr) << text;
    }
    EXPECT_EQ(findPowerEntry("no_guid"), nullptr);
    stSvSlot& honest = player(1, "Honest", "no_guid");
    honest.power = hostile.power = 1;
    // The entry itself can still be updated by its number, and "GUID" is merely the last four
    // characters of "NO_GUID". Both players keep power 1, because the points are not handed on
    // under such a text.
    EXPECT_EQ(replyLine("qv_sv_PowerPoints 1 95"), "Player GUID updated to 95 Power Points");
    EXPECT_EQ(honest.power, 1);
    EXPECT_EQ(hostile.power, 1);
}

TEST_F(Power, ATableThatCannotGrowAddsNothing) {
    stSvSlot& s = player(0, "Alpha", kGuidA);
    s.power = 1;
    tableAllocator = failingAllocator;
    EXPECT_EQ(replyLine("qv_sv_Power 1 20"), "Power Record NOT Added successfully");
    // The slot and the journal stay as they were: both may change only after the entry has been
    // stored, or the player would hold points that the list does not know.
    EXPECT_EQ(s.power, 1);
    EXPECT_FALSE(fileExists(dir + "/qvpower.dat"));
}

TEST_F(Power, TheIndexFindsTheFirstEntryOfAGuid) {
    stSvPowerEntry e{};
    // "aa" and "Aa" are the same key at positions 0 and 2, so an index that let later entries
    // replace earlier ones would answer 2.
    const char* guids[] = {"aa", "BB", "Aa", "cc"};
    for (int i = 0; i < 4; ++i) {
        e.points = i;
        trf(e.guid, sizeof e.guid, "%s", guids[i]);
        namedTableAppend(powerList, &e);
    }
    EXPECT_EQ(powerListFind("AA"), 0) << "of two entries of one GUID the first answers";
    EXPECT_EQ(powerListFind("bb"), 1);
    EXPECT_EQ(powerListFind("dd"), -1);
    EXPECT_EQ(findPowerEntry("CC")->points, 3);
    // Entries appended after a look-up are found too.
    for (int i = 0; i < 500; ++i) {
        trf(e.guid, sizeof e.guid, "g%03d", i);
        e.points = i;
        namedTableAppend(powerList, &e);
    }
    // Four entries came before, so g499 lies at 4 + 499 = 503. The look-ups above have already
    // used the index, which must now take in the 500 new entries.
    EXPECT_EQ(powerListFind("G499"), 503);
    EXPECT_EQ(powerListFind("aa"), 0);
    // A list built anew is indexed anew: as long as before, shorter, longer.
    const int rounds[] = {504, 1, 600};
    for (int r = 0; r < 3; ++r) {
        tableFree(powerList);
        for (int i = 0; i < rounds[r]; ++i) {
            trf(e.guid, sizeof e.guid, "r%d_%d", r, i);
            namedTableAppend(powerList, &e);
        }
        // The upper-case R checks that case is still ignored after a rebuild. In the round of one
        // entry, first and last are the same.
        std::string first = "R" + std::to_string(r) + "_0";
        std::string last = "r" + std::to_string(r) + "_" + std::to_string(rounds[r] - 1);
        EXPECT_EQ(powerListFind("aa"), -1) << r;
        EXPECT_EQ(powerListFind(first.c_str()), 0) << r;
        EXPECT_EQ(powerListFind(last.c_str()), rounds[r] - 1) << r;
    }
}

}  // namespace
