/*
 * Sends statistics lines through sv_processStat and compares everything the console then shows. A
 * line whose first word is init saves the alias journal and the stat records, and other lines pass
 * without output. The call answers 1 in all these cases, even for null text or a disabled module.
 */
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "alias_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class StatsTest : public AliasTest {
protected:
    // What one statistics line printed; the text must come back unchanged.
    Lines stat(const char* text) {
        // Clearing first makes the returned lines those of this call alone.
        engine.console.clear();
        if (!text) {
            EXPECT_EQ(sv_processStat(game, 2, 0, nullptr, 1), 1);
            return engine.console;
        }
        std::string copy = text;
        EXPECT_EQ(sv_processStat(game, 2, (int)copy.size(), &copy[0], 1), 1);
        EXPECT_EQ(copy, text) << "the caller's text is lent, not changed";
        return engine.console;
    }
    Lines flushLines() const {
        return {"0 Aliases Written to " + journal(), "0 Stat Records Written to " + dir + "/qvstat.dat"};
    }
};

TEST_F(StatsTest, OnlyAFirstWordInitSavesTheJournals) {
    // Case and leading blanks do not matter, and quotes group words: "init" x starts with init,
    // while "init x" is one longer word.
    const struct {
        const char* text;
        bool saves;
    } cases[] = {
        {"init", true},       {"INIT", true},           {"iNiT 12 x", true},      {"  init", true},
        {"\"init\" x", true}, {"init\r\n", true},        {"\tInit\tmap", true},    {"initx", false},
        {"xinit", false},     {"ini", false},            {"\"init x\"", false},    {"kill 1 2 3", false},
        {"death 1", false},   {"addskill 2 9", false},   {"loseskill 2 9", false}, {"", false},
        {"   \r\n", false},   {"map init", false},
    };
    for (const auto& c : cases) EXPECT_EQ(stat(c.text), c.saves ? flushLines() : Lines{}) << "[" << c.text << "]";
    EXPECT_EQ(stat(nullptr), Lines{});
    // With zero records to write, the messages appear but no file is created.
    EXPECT_FALSE(fileExists(journal()));
    EXPECT_FALSE(fileExists(dir + "/qvstat.dat"));
}

TEST_F(StatsTest, InitReloadsTheAliasesWhenAsked) {
    writeFile(journal(), "g1 2 0 0 Al\r\n");
    sv.qv_sv_aliasautoload = 1;
    // The save comes before the load. Having no aliases to write, it leaves the file made above in
    // place, so there is still one to load.
    EXPECT_EQ(stat("init"), (Lines{"0 Aliases Written to " + journal(), "1 Alias Loaded from " + journal(),
                                   "0 Stat Records Written to " + dir + "/qvstat.dat"}));
    EXPECT_EQ(shownRecords(), Lines{"g1|Al|2|0|0"});
}

TEST_F(StatsTest, ADisabledModuleTakesTheLinesAndDoesNothing) {
    sv.enabled = 0;
    EXPECT_EQ(stat("init"), Lines{});
    EXPECT_EQ(stat("NEWLOG"), Lines{});
}

TEST_F(StatsTest, AStatFileLeftByOthersIsNeverTouched) {
    writeFile(dir + "/qvstat.dat", "someone else's");
    stat("init");
    EXPECT_EQ(readFile(dir + "/qvstat.dat"), "someone else's");
}

}  // namespace
