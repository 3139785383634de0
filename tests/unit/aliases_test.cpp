/*
 * Checks that the alias journal can be loaded, queried and flushed without losing or doubling
 * uses. Most tests write a journal text, load it into the keyed table and compare the records in a
 * short printed form; the flush tests then mark a record as changed by hand and read the file
 * back. Loading adds up the counts of lines with the same GUID and name, and flushing appends the
 * unsaved uses as a further line, so a later load arrives at the full total.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "alias_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Exactly 32 characters, the most a record keeps of a GUID.
const std::string kGuid = "0123456789abcdef0123456789abcdef";

// Al appears with 3 and 2 uses, which gives 5, and the times 300 and 400 come from his later line.
// A second load must give 5 again and not 10, so the old counts are dropped before the file is
// added up.
TEST_F(AliasTest, LinesOfOneGuidAndNameFoldIntoOneRecord) {
    EXPECT_EQ(loadFrom(kGuid + " 3 100 200 Al\r\n" + kGuid + " 1 50 60 Bob\r\n" + kGuid + " 2 300 400 Al\r\n"),
              Lines{"2 Aliases Loaded from " + journal()});
    EXPECT_EQ(shownRecords(), (Lines{kGuid + "|Al|5|300|400", kGuid + "|Bob|1|50|60"}))
        << "counts add up and the later line's times win";
    // The lookup gives nothing while this setting is 0.
    sv.qv_sv_aliasmax = 1;
    playerWithGuid(4, kGuid);
    ASSERT_NE(sv_seekAlias1(4), nullptr);
    EXPECT_STREQ(sv_seekAlias1(4), "Al");

    engine.console.clear();
    loadAliases(game);
    EXPECT_EQ(engine.console, Lines{"0 Aliases Loaded from " + journal()}) << "known records are not counted again";
    EXPECT_EQ(shownRecords(), (Lines{kGuid + "|Al|5|300|400", kGuid + "|Bob|1|50|60"})) << "a reload gives the same";
}

TEST_F(AliasTest, TheReaderTakesTheJournalsForms) {
    // Each text is loaded into an empty table. In the number case -1-2x9 reads as 12, because
    // dashes are skipped and the x ends it, and 99999999999 stops at 4294967295 instead of
    // wrapping.
    const struct {
        const char* why;
        std::string text;
        Lines records;
    } cases[] = {
        {"LF line ends", "g1 1 2 3 A\ng1 1 4 5 A\n", {"g1|A|2|4|5"}},
        {"TABs and runs of blanks", "g1\t 2 \t3  4\t\tA\r\n", {"g1|A|2|3|4"}},
        {"quoted fields", "\"g 1\" \"7\" 1 2 \"Big Al\"\r\n", {"g 1|Big Al|7|1|2"}},
        {"GUID only", "g1\r\n", {"g1||0|0|0"}},
        {"empty and blank lines", "\r\n\n   \r\n", {}},
        {"the GUID folds without case, the name with it", "g1 1 0 0 Al\r\nG1 1 0 0 Al\r\ng1 1 0 0 al\r\n",
         {"g1|Al|2|0|0", "g1|al|1|0|0"}},
        {"dashes skipped, digits up to the first other", "g1 -1-2x9 4294967295 99999999999 A\r\n",
         {"g1|A|12|4294967295|4294967295"}},
        {"extra fields ignored", "g1 1 2 3 A B C\r\n", {"g1|A|1|2|3"}},
        {"GUID and name cut to 32", std::string(40, 'g') + " 1 0 0 " + std::string(40, 'n') + "\r\n",
         {std::string(32, 'g') + "|" + std::string(32, 'n') + "|1|0|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Releasing the tables drops the previous case's records and makes the index stale, so the
        // table has to be registered again before the load.
        keyedTablesRelease();
        sv.ktAlias = multiIndexRegister("Alias", sizeof(stSvAlias));
        Lines printed = loadFrom(c.text);
        EXPECT_EQ(shownRecords(), c.records);
        char expect[600];
        // Only a count of exactly 1 takes the singular, so an empty file reports 0 Aliases.
        snprintf(expect, sizeof expect, "%d Alias%s Loaded from %s", (int)c.records.size(),
                 c.records.size() == 1 ? "" : "es", journal().c_str());
        EXPECT_EQ(printed, Lines{expect});
    }
}

// The opening fields take 9 characters and the x's bring the line to 2047. What follows is read
// separately and parses as a full record for g2.
TEST_F(AliasTest, ALongLineIsReadInPieces) {
    // 2047 characters fill one read; the rest of the line is a line of its own.
    std::string first = "g1 1 2 3 " + std::string(2047 - 9, 'x');
    loadFrom(first + "g2 4 5 6 Tail\r\n");
    EXPECT_EQ(shownRecords(), (Lines{"g1|" + std::string(32, 'x') + "|1|2|3", "g2|Tail|4|5|6"}));
}

TEST_F(AliasTest, AMissingJournalOnlyClearsTheCounts) {
    loadFrom(kGuid + " 3 1 2 Al\r\n");
    unlink(journal().c_str());
    engine.console.clear();
    loadAliases(game);
    EXPECT_EQ(engine.console, Lines{"0 Aliases Loaded from " + journal()});
    EXPECT_EQ(shownRecords(), Lines{kGuid + "|Al|0|1|2"}) << "the record stays, its uses are gone";
    EXPECT_FALSE(fileExists(journal()));
}

// The lines for g1 and G1 fold together: First has 2 + 1 = 3 uses, Second 2 and Third 1. The one
// name of g2 has 0 uses and is therefore not returned.
TEST_F(AliasTest, TheMostUsedAliasOfASlot) {
    loadFrom("g1 2 0 0 First\r\nG1 2 0 0 Second\r\ng2 0 0 0 Never\r\ng1 1 0 0 Third\r\nG1 1 0 0 First\r\n");
    playerWithGuid(0, "g1");
    playerWithGuid(1, "g2");
    playerWithGuid(2, "G1");
    EXPECT_EQ(sv_seekAlias1(0), nullptr) << "qv_sv_aliasmax 0 turns it off";
    sv.qv_sv_aliasmax = 1;
    EXPECT_STREQ(sv_seekAlias1(0), "First") << "a GUID's lines fold without case";
    EXPECT_EQ(sv_seekAlias1(1), nullptr) << "a count of 0 is never chosen";
    EXPECT_STREQ(sv_seekAlias1(2), "First") << "the slot's GUID is looked up without case";
    // -1 and 64 lie just outside the slot table and must give null.
    EXPECT_EQ(sv_seekAlias1(-1), nullptr);
    EXPECT_EQ(sv_seekAlias1(64), nullptr);
    sv.slots[0].state = SLOT_PRE;
    EXPECT_EQ(sv_seekAlias1(0), nullptr) << "a free slot";
    sv.slots[0].state = SLOT_OK;
    keyedTablesRelease();
    EXPECT_EQ(sv_seekAlias1(0), nullptr) << "no table, no index";
}

// The record was loaded with 3 uses and gets 4 unsaved ones. The appended line carries 4, not 7,
// because the next load adds it to the 3 already in the file.
TEST_F(AliasTest, AFlushAppendsOnlyUnsavedUses) {
    loadFrom("g1 3 1 2 Al\r\ng2 1 5 6 Bo\r\n");
    const std::string before = readFile(journal());
    engine.console.clear();
    flushAliases(game);
    EXPECT_EQ(engine.console, Lines{"0 Aliases Written to " + journal()});
    EXPECT_EQ(readFile(journal()), before) << "nothing unsaved, nothing written";

    auto* al = static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, 0));
    ASSERT_NE(al, nullptr);
    al->changed = 1;
    al->unsavedUses = 4;
    al->lastUsed = 9;
    engine.console.clear();
    flushAliases(game);
    EXPECT_EQ(engine.console, Lines{"1 Alias Written to " + journal()});
    EXPECT_EQ(readFile(journal()), before + "g1 4 1 9 Al\r\n");
    // Both marks must be cleared after a successful write, or the next flush would append the same
    // uses again.
    EXPECT_EQ(al->changed, 0);
    EXPECT_EQ(al->unsavedUses, 0u);

    engine.console.clear();
    flushAliases(game);
    EXPECT_EQ(readFile(journal()), before + "g1 4 1 9 Al\r\n") << "written once";
    loadAliases(game);
    EXPECT_EQ(shownRecords(), (Lines{"g1|Al|7|1|9", "g2|Bo|1|5|6"})) << "the journal reads back what was flushed";
}

TEST_F(AliasTest, AFlushWithNothingToWriteCreatesNoFile) {
    engine.console.clear();
    flushAliases(game);
    EXPECT_EQ(engine.console, Lines{"0 Aliases Written to " + journal()});
    EXPECT_FALSE(fileExists(journal()));
}

// A failed flush keeps both the mark and the count, so the uses go out with the next flush that
// can open the file.
TEST_F(AliasTest, UsesThatCannotBeWrittenStayUnsaved) {
    loadFrom("g1 3 1 2 Al\r\n");
    auto* al = static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, 0));
    al->changed = 1;
    al->unsavedUses = 2;
    // A folder where the journal should be: it cannot be opened for appending.
    unlink(journal().c_str());
    // The file has to be removed first, since a folder cannot take its name. Opening the folder
    // for appending then fails, and the system's reason appears in the error line.
    mkdir(journal().c_str(), 0700);
    engine.console.clear();
    flushAliases(game);
    EXPECT_EQ(engine.console, (Lines{"ERROR: qvalias.dat not written (Is a directory): the change holds until restart",
                                     "0 Aliases Written to " + journal()}));
    EXPECT_EQ(al->changed, 1);
    EXPECT_EQ(al->unsavedUses, 2u);
    rmdir(journal().c_str());
    flushAliases(game);
    // The old journal was deleted above, so the new one holds only the 2 unsaved uses and not the
    // 3 that had been loaded.
    EXPECT_EQ(readFile(journal()), "g1 2 1 2 Al\r\n");
}

// The setting replaces the default path completely, and the default journal is not created beside
// it.
TEST_F(AliasTest, AnAliasFileSettingIsUsedAsItIs) {
    const std::string other = dir + "/elsewhere.txt";
    std::string setting = dir + "\\elsewhere.txt";
    trf(sv.qv_sv_aliasfn, sizeof sv.qv_sv_aliasfn, "%s", setting.c_str());
    writeFile(other, "g1 1 0 0 Al\r\n");
    engine.console.clear();
    loadAliases(game);
    EXPECT_EQ(engine.console, Lines{"1 Alias Loaded from " + other}) << "a backslash acts as a slash";
    // Only the mark is set and the unsaved uses stay 0. A line with count 0 is still written, so
    // the mark decides whether a record is flushed.
    static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, 0))->changed = 1;
    flushAliases(game);
    EXPECT_EQ(readFile(other), "g1 1 0 0 Al\r\ng1 0 0 0 Al\r\n");
    EXPECT_FALSE(fileExists(journal()));
}

}  // namespace
