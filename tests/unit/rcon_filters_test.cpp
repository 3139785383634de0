/*
 * Runs the filter commands through the list fixture and checks what they leave behind: the reply,
 * the table rconList, the journal text in qvrcon.dat and the filter that rconFilterFor picks.
 * Filters keep the order in which they were added, and both the listing and the lookup follow it,
 * so the order of the commands in a test is part of what it expects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/rcon_filters.h"
#include "lists_fixture.h"

namespace {

using RconFilters = ListTest;

void* failingAllocator(size_t) { return nullptr; }

TEST_F(RconFilters, RefusedLinesChangeNothing) {
    // The reply echoes the parsed values, not the raw text: "x" comes back as 0, and a missing
    // command leaves the blank after the number.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"QV_SV_RCON 0 map", "Invalid parameters: 0 map"},
        {"QV_SV_RCON 5", "Invalid parameters: 5 "},
        {"QV_SV_RCON x map", "Invalid parameters: 0 map"},
        {"QV_SV_RCON", "Invalid parameters: 0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(replyLine(c.line), c.message) << c.line;
    EXPECT_EQ(rconList.count, 0);
    EXPECT_FALSE(fileExists(dir + "/qvrcon.dat"));
}

TEST_F(RconFilters, OnlyAddedOrChangedFiltersAreJournaled) {
    // The first two commands share one journal line, "50 map": -50 is taken as 50, so the repeat
    // changes nothing and is not written, though it still answers Updated.
    EXPECT_EQ(replyLine("QV_SV_RCON -50 map"), "Rcon Record Added for map");
    EXPECT_EQ(replyLine("QV_SV_RCON 50 map"), "Rcon Record Updated for map");
    EXPECT_EQ(replyLine("QV_SV_RCON 60 map"), "Rcon Record Updated for map");
    EXPECT_EQ(replyLine("QV_SV_RCON 20 MAP"), "Rcon Record Added for MAP") << "letter case makes another filter";
    EXPECT_EQ(replyLine("QV_SV_RCON 30 kick"), "Rcon Record Added for kick");
    EXPECT_EQ(replyLine("QV_SV_RCON 40 g_gravity 800 now"), "Rcon Record Added for g_gravity 800 now");
    // The 36 characters given are cut to 32 in the reply, the journal and the listing alike.
    EXPECT_EQ(replyLine("QV_SV_RCON 45 abcdefghijklmnopqrstuvwxyz0123456789"),
              "Rcon Record Added for abcdefghijklmnopqrstuvwxyz012345");
    // An update appends a line and leaves the earlier one, so "50 map" stays before "60 map". A
    // command with blanks is written in quotes.
    EXPECT_EQ(homeFile("qvrcon.dat"), journalLine("50 map") + journalLine("60 map") + journalLine("20 MAP") +
                                          journalLine("30 kick") + journalLine("40 \"g_gravity 800 now\"") +
                                          journalLine("45 abcdefghijklmnopqrstuvwxyz012345"));
    EXPECT_EQ(reply("QV_SV_RLIST"),
              (std::vector<std::string>{"QV Rcon Commands: [slot #] [Min. Power] [command]", "1 [ 60] map",
                                        "2 [ 20] MAP", "3 [ 30] kick", "4 [ 40] g_gravity 800 now",
                                        "5 [ 45] abcdefghijklmnopqrstuvwxyz012345", "End of QV Rcon List (5 Commands)"}));
}

TEST_F(RconFilters, ListingCountsInTheSingularForOne) {
    EXPECT_EQ(reply("QV_SV_RLIST"), (std::vector<std::string>{"QV Rcon Commands: [slot #] [Min. Power] [command]",
                                                              "End of QV Rcon List (0 Commands)"}));
    run("QV_SV_RCON 5 say");
    EXPECT_EQ(reply("QV_SV_RLIST").back(), "End of QV Rcon List (1 Command)");
}

TEST_F(RconFilters, TheFirstFittingFilterAdmits) {
    run("QV_SV_RCON 80 map");
    run("QV_SV_RCON 20 MAP_restart");
    run("QV_SV_RCON 10 say");
    // A filter fits when the power reaches its minimum and the line begins with its command, in
    // either letter case. Power 20 falls short of "map" at 80, so "map_restart" goes on to the
    // second filter, while power 100 stops at "map".
    const struct {
        int power;
        const char* line;
        const char* admittedBy;
    } cases[] = {
        {80, "map vrdm3", "map"},
        {79, "map vrdm3", nullptr},
        {20, "map_restart", "MAP_restart"},
        {100, "MAP_RESTART now", "map"},
        {10, "SAY hello", "say"},
        {10, "sa", nullptr},
        {100, "kick all", nullptr},
    };
    for (const auto& c : cases) {
        const stSvRconEntry* r = rconFilterFor(c.power, c.line);
        if (c.admittedBy) {
            // A null result must end the test here, because the next line reads through the
            // pointer.
            ASSERT_NE(r, nullptr) << c.line;
            EXPECT_STREQ(r->command, c.admittedBy) << c.line;
        } else {
            EXPECT_EQ(r, nullptr) << c.line;
        }
    }
}

TEST_F(RconFilters, ATableThatCannotGrowWritesNothing) {
    tableAllocator = failingAllocator;
    // The journal must not hold a filter that the table could not take.
    EXPECT_EQ(replyLine("QV_SV_RCON 5 map"), "Rcon Record NOT Added successfully");
    EXPECT_FALSE(fileExists(dir + "/qvrcon.dat"));
}

}  // namespace
