/*
 * Feeds small hand-written power, rcon and map files to the loaders and compares the tables and
 * report lines that come out. A test writes its input into the fixture's home directory, passes
 * game.record to a loader to catch what it prints, then reads powerList, rconList or mapTable back
 * by index. These tables are globals that a load adds to or updates, so a test that loads twice
 * sees the entries of the first load as well. The journal test goes the other way round: the
 * append functions write the files and the loaders must return the same values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/power.h"
#include "admin/rcon_filters.h"
#include "data/data_files.h"
#include "lists_fixture.h"

namespace {

using DataFiles = ListTest;

// Fills all 32 characters of a guid and is in lower case, so the upper-case copy in the first test
// shows that case is ignored.
const char kGuidA[] = "0123456789abcdef0123456789abcdef";

// Copies the texts in index order, so one expectation covers count, order and content, empty lines
// included.
std::vector<std::string> mapLines() {
    std::vector<std::string> out;
    for (int i = 0; i < mapTable.count; ++i) out.push_back(tableGet<stSvMapLine>(mapTable, i)->text);
    return out;
}

// Both lines name the same guid in different case, so the second updates the first entry instead
// of adding one. The points are replaced, with -30 read as 30, while the name stays "First". The
// report says 1 because it counts entries added, not lines read.
TEST_F(DataFiles, PowerLinesUpdateByGuidAndKeepTheFirstName) {
    writeHomeFile("qvpower.dat", std::string("[01.02.2026 10:00:00] 20 ") + kGuidA + " First\r\n" +
                                     "[01.02.2026 10:00:01]   -30 0123456789ABCDEF0123456789ABCDEF Second\r\n");
    loadPowerFile(&game.record);
    EXPECT_EQ(game.joined(), "1 Power Player loaded from " + dir + "/qvpower.dat\n");
    ASSERT_EQ(powerList.count, 1);
    const stSvPowerEntry* e = tableGet<stSvPowerEntry>(powerList, 0);
    EXPECT_EQ(e->points, 30);
    EXPECT_STREQ(e->guid, kGuidA);
    EXPECT_STREQ(e->name, "First");
}

// A leading bracketed stamp is skipped and may be absent. An unquoted name ends at its first
// blank, so "two words" gives "two"; a quoted one runs to the closing quote at the end and keeps
// the quotes inside it. The last row shows both limits: 32 characters of guid and 32 of name are
// kept.
TEST_F(DataFiles, PowerLineFields) {
    const struct {
        const char* line;
        int points;
        const char* guid;
        const char* name;
    } cases[] = {
        {"[s] 5 g1 two words", 5, "g1", "two"},
        {"[s] 5 g2 \"two words\"", 5, "g2", "two words"},
        {"[s] 5 g3 \"say \"hi\" now\"", 5, "g3", "say \"hi\" now"},
        {"[s] 5 \"\" \"\"", 5, "", ""},
        {"7 g4 unstamped", 7, "g4", "unstamped"},
        {";8 g5 comment?", 0, "g5", "comment?"},  // no comment lines; ";8" has no leading digit
        {"[s] 1 0123456789abcdef0123456789abcdefXYZ abcdefghijklmnopqrstuvwxyz0123456789", 1,
         "0123456789abcdef0123456789abcdef", "abcdefghijklmnopqrstuvwxyz012345"},
    };
    std::string file;
    for (const auto& c : cases) file += std::string(c.line) + "\r\n";
    // A stamp that never closes makes the loader drop the line, so the count stays at the number
    // of rows.
    file += "[no closing bracket 9 g9 x\r\n";
    writeHomeFile("qvpower.dat", file);
    loadPowerFile(&game.record);
    ASSERT_EQ(powerList.count, (int)(sizeof cases / sizeof cases[0]));
    // The guids of the rows all differ, so no row updates another and entry i belongs to row i.
    for (int i = 0; i < powerList.count; ++i) {
        const stSvPowerEntry* e = tableGet<stSvPowerEntry>(powerList, i);
        EXPECT_EQ(e->points, cases[i].points) << cases[i].line;
        EXPECT_STREQ(e->guid, cases[i].guid) << cases[i].line;
        EXPECT_STREQ(e->name, cases[i].name) << cases[i].line;
    }
    EXPECT_EQ(game.joined(), "7 Power Players loaded from " + dir + "/qvpower.dat\n");
}

// Both empty lines carry the same empty guid, so the second one updates the entry made by the
// first and the count is 1.
TEST_F(DataFiles, AnEmptyPowerLineIsAnEntryWithAnEmptyGuid) {
    writeHomeFile("qvpower.dat", "\r\n\r\n");
    loadPowerFile(&game.record);
    ASSERT_EQ(powerList.count, 1);
    EXPECT_STREQ(tableGet<stSvPowerEntry>(powerList, 0)->guid, "");
    EXPECT_EQ(tableGet<stSvPowerEntry>(powerList, 0)->points, 0);
}

// Commands are matched with case: the second "map" raises the first from 10 to 20, while "MAP"
// gets an entry of its own. The five lines after g_gravity add nothing, among them the one with no
// command and the one with power 0.
TEST_F(DataFiles, RconLinesAddOrUpdateByExactCommand) {
    writeHomeFile("qvrcon.dat",
                  "[s] 10 map\r\n"
                  "[s] 20 map\r\n"
                  "[s] 30 MAP\r\n"
                  "[s] 40 \"g_gravity 800\"\r\n"
                  "no stamp 50 kick\r\n"
                  "[s] 60\r\n"
                  "[s] 0 vstr\r\n"
                  "[s]\r\n"
                  "\r\n");
    loadRconFile(&game.record);
    EXPECT_EQ(game.joined(), "3 QV Rcon Filters loaded from " + dir + "/qvrcon.dat\n");
    ASSERT_EQ(rconList.count, 3);
    EXPECT_EQ(tableGet<stSvRconEntry>(rconList, 0)->minPower, 20);
    EXPECT_STREQ(tableGet<stSvRconEntry>(rconList, 1)->command, "MAP");
    EXPECT_STREQ(tableGet<stSvRconEntry>(rconList, 2)->command, "g_gravity 800");
    // None of the refused lines may open the console to everyone.
    EXPECT_EQ(rconFilterFor(100, "kick all"), nullptr);
    EXPECT_EQ(rconFilterFor(100, "vstr x"), nullptr);
}

// Without any file each loader still prints its line, in the fixed order power, rcon, maps.
TEST_F(DataFiles, MissingFilesStillReportTheirCount) {
    sv_loadDataFiles(&game.record);
    const std::string home = dir + "/";
    EXPECT_EQ(CaptureGame::lines(), (std::vector<std::string>{"0 Power Players loaded from " + home + "qvpower.dat",
                                                              "0 QV Rcon Filters loaded from " + home + "qvrcon.dat",
                                                              "0 Map lines loaded from " + home + "qvsvmaps.cfg"}));
}

// CRLF and bare LF both end a line, and the last line needs no end at all. The empty line between
// the maps is kept as an entry and counted, so the report says 3.
TEST_F(DataFiles, MapLinesKeepEmptyLinesAndSkipComments) {
    writeHomeFile("qvsvmaps.cfg", "; the rotation\nvrdm1\r\n\nvrdm2 dm\n;vrdm9");
    loadMapFile(&game.record);
    EXPECT_EQ(mapLines(), (std::vector<std::string>{"vrdm1", "", "vrdm2 dm"}));
    EXPECT_EQ(game.joined(), "3 Map lines loaded from " + dir + "/qvsvmaps.cfg\n");
    // Every load appends again.
    CaptureGame::lines().clear();
    loadMapFile(&game.record);
    EXPECT_EQ(mapTable.count, 6);
}

// The reader hands over at most 1023 characters at a time and an entry keeps 255 of them. The 1033
// m's therefore arrive as 1023, cut to 255, and then 10 as an entry of their own, while the 1023
// e's arrive as one piece.
TEST_F(DataFiles, LongLinesComeInPieces) {
    std::string longMap(1023 + 10, 'm');
    // A line of exactly the limit brings no empty piece of its line end.
    std::string exact(1023, 'e');
    writeHomeFile("qvsvmaps.cfg", longMap + "\r\n" + exact + "\r\n" + "last\n");
    loadMapFile(&game.record);
    ASSERT_EQ(mapLines().size(), 4u);
    EXPECT_EQ(mapLines()[0], std::string(255, 'm'));
    EXPECT_EQ(mapLines()[1], std::string(10, 'm'));
    EXPECT_EQ(mapLines()[2], std::string(255, 'e'));
    EXPECT_EQ(mapLines()[3], "last");
}

TEST_F(DataFiles, JournalsReadBackAsTheCommandsWroteThem) {
    // The names probe the quoting: inner blanks, a leading blank, inner quotes, a lone quote and
    // nothing at all must survive the round trip.
    const char* names[] = {"Plain", "Big Al", " lead", "tab\there", "say \"hi\"", "\"", ""};
    for (int i = 0; i < 7; ++i) {
        char guid[33];
        // The index padded to 32 digits gives each name its own full-length guid, so no line
        // updates another.
        trf(guid, sizeof guid, "%032d", i);
        appendPowerJournal(i * 10, guid, names[i]);
    }
    const char* commands[] = {"map", "map vrdm1", "say \"hello world\"", "\"quoted\""};
    // Powers start at 1 because the rcon loader refuses a line with power 0; the power file above
    // has no such limit.
    for (int i = 0; i < 4; ++i) appendRconJournal(i + 1, commands[i]);
    loadPowerFile(&game.record);
    loadRconFile(&game.record);
    ASSERT_EQ(powerList.count, 7);
    for (int i = 0; i < 7; ++i) {
        const stSvPowerEntry* e = tableGet<stSvPowerEntry>(powerList, i);
        // A TAB goes into the file as a blank, like every control byte.
        EXPECT_EQ(std::string(e->name), i == 3 ? std::string("tab here") : std::string(names[i]));
        EXPECT_EQ(e->points, i * 10);
    }
    ASSERT_EQ(rconList.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(tableGet<stSvRconEntry>(rconList, i)->command, commands[i]);
}

TEST_F(DataFiles, ASecondLoadUpdatesInPlace) {
    writeHomeFile("qvpower.dat", std::string("[s] 20 ") + kGuidA + " First\r\n");
    writeHomeFile("qvrcon.dat", "[s] 10 map\r\n");
    sv_loadDataFiles(&game.record);
    sv_loadDataFiles(&game.record);
    EXPECT_EQ(powerList.count, 1);
    EXPECT_EQ(rconList.count, 1);
    // Each sv_loadDataFiles call prints three lines, so index 3 is the first line of the second
    // load. It says 0 because the known guid was updated and nothing was added.
    EXPECT_EQ(CaptureGame::lines()[3], "0 Power Players loaded from " + dir + "/qvpower.dat");
}

}  // namespace
