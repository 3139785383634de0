/*
 * Feeds pattern files as text to rebuildPatternTable and checks the table it builds and the state
 * it sets along the way. Most tests go through rebuild(), which hands over a writable copy, checks
 * that the text comes back unchanged and turns the table into lines that can be compared. The
 * table and the kick settings are shared state that each rebuild sets anew, so several tests
 * rebuild twice to see what the second file undoes or starts.
 */
#include "security_fixture.h"
#include "updates/pattern_table.h"

namespace {

class PatternTable : public SecurityTest {
protected:
    // The table after a rebuild from `file`, one record a line:
    // type, number, param and the items in use, in hexadecimal.
    std::vector<std::string> rebuild(const std::string& file) {
        std::string text = file;
        rebuildPatternTable(game, &text[0], localClockMs());
        EXPECT_EQ(text, file) << "the text is put back";
        std::vector<std::string> out;
        for (int i = 0; i < patternList.count; ++i) {
            const stSvPattern* p = tableGet<stSvPattern>(patternList, i);
            char line[64];
            snprintf(line, sizeof line, "%c %d %x", p->type ? p->type : '0', p->number, p->param);
            std::string s = line;
            for (int k = 0; k < p->count; ++k) {
                snprintf(line, sizeof line, " %x", p->items[k]);
                s += line;
            }
            // Places past the count must be zero, so that nothing from another record shows
            // through.
            for (int k = p->count; k < QV_PATTERN_ITEMS; ++k) EXPECT_EQ(p->items[k], 0);
            out.push_back(s);
        }
        return out;
    }
    using Lines = std::vector<std::string>;
};

// The number is decimal; param, count and items are hexadecimal. A param keeps its last eight
// digits, so 1234567890 becomes 34567890, and one of 80000000 drops the record. A star is read as
// 220, and an item keeps its low 16 bits, so 10000 becomes 0. A record with too few items is
// dropped, except for type y, where zeros fill the gap. An x record with an item such as 101
// becomes type b, and its items lose the 100.
TEST_F(PatternTable, RecordsAreReadConvertedAndKeptInFileOrder) {
    struct Case {
        const char* file;
        Lines table;
    };
    const Case cases[] = {
        {"<p> b 123 a 3 101 1FF 2a", {"b 123 a 1 ff 2a"}},
        {"<P> Q 20000 0 2 41 0\n<p> x 20000 0 2 41 0", {"q 20000 0 41 0", "q 20000 0 41 0"}},
        {"<p> S 20000 5 1 150", {"s 20000 5 150"}},
        {"<p> ! 20000 5 1 150", {"! 20000 5 150"}},
        {"<p> T 25 0 1 150", {"b 25 0 50"}},
        {"<p> t 29999 0 1 0", {"q 29999 0 0"}},
        {"<p> @ 20000 0 1 150", {"@ 20000 0 150"}},
        {"<p> x 900 0 2 5 1ff", {"b 32 0 5 ff"}},
        {"<p> x 0 0 1 1\n<p> x abc 0 1 1\n<p> x -12 0 1 1", {"x 12 0 1"}},
        {"<p> x 1 80000000 1 1\n<p> x 2 7fffffff 1 1\n<p> x 3 1234567890 1 1", {"x 2 7fffffff 1", "x 3 34567890 1"}},
        {"<p> x 1 0 0 1\n<p> x 2 0 80 1\n<p> x 3 0 100 1\n<p> x 4 0 1 1", {"x 4 0 1"}},
        {"<p> x 5 0 3 * *x 10000", {"x 5 0 220 220 0"}},
        {"<p> x 5 0x1F 1 1", {"x 5 0 1"}},
        {"<p> x 5 0 2 1\n<p> x 5 0 2 1 0", {"x 5 0 1 0"}},
        {"<p> x 5 0 1 101\n<p> x 5 0 1 1", {"b 5 0 1", "x 5 0 1"}},
        {"<p> y 6 1 3 a\n<p> z 7 1 1 b", {"y 6 1 a 0 0", "z 7 1 b"}},
        {"x<p> x 8 0 1 1", {"x 8 0 1"}},
        {"<p>w 9 0 1 5", {}},
        {"no tags at all", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(rebuild(c.file), c.table);
    }
}

TEST_F(PatternTable, AFiftySevenItemCountTakesFiftySevenItems) {
    // 3A is 58, one more than a record can take. Sixty items follow, so the limit and not a
    // shortage decides the count.
    std::string file = "<p> x 5 0 3A";
    for (int i = 1; i <= 60; ++i) file += " " + std::to_string(i);
    Lines t = rebuild(file);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(tableGet<stSvPattern>(patternList, 0)->count, 57);
    // The 57th item is written as "57" and read as hexadecimal, hence 0x57.
    EXPECT_EQ(tableGet<stSvPattern>(patternList, 0)->items[56], 0x57);
}

TEST_F(PatternTable, ASuspensionRecordStopsKicksUntilTheNextFileOrTheCommand) {
    rebuild("<p> ! 20000 5 1 150\n<p> ! 20001 5 1 150");
    const std::string notice =
        "Kicking for new violations has been temporarily disabled per QV Master Servers - use the qv_sv_enablekicks "
        "command to manually re-enable kicks.";
    // One notice for each suspension record, although the first has already set the flag.
    EXPECT_EQ(engine.consoleCount(notice), 2);
    EXPECT_EQ(sv.kicksSuspended, 1);
    // Cleared so that the last check shows the second rebuild lifting the suspension without a
    // word.
    engine.console.clear();
    rebuild("<p> x 5 0 1 1");
    EXPECT_EQ(sv.kicksSuspended, 0);
    EXPECT_TRUE(engine.console.empty());
}

// The first file's T and t records turn into types b and q, and what counts is the type after that
// change. The record numbered 5 stays technical and starts the hold.
TEST_F(PatternTable, ATechnicalRecordStartsTheHourOfHeldKicks) {
    rebuild("<p> T 25 0 1 150\n<p> t 29999 0 1 0");
    EXPECT_EQ(sv.kickHoldMs, 0) << "records converted first start no hold";
    // rebuild() reads the clock itself, so the equality below relies on the time standing still in
    // between.
    int32_t now = localClockMs();
    rebuild("<p> t 5 0 1 0");
    EXPECT_EQ(sv.kickHoldMs, now);
    EXPECT_TRUE(engine.consoleHas("Technical Violations Temporarily Ignored as directed by QV Master"));
}

TEST_F(PatternTable, EveryRebuildMakesEverySlotsPatternMessageDue) {
    sv.kicksSuspended = 1;
    std::string empty;
    // A time unlike the clock's, passed in directly, shows that the slots' times come from the
    // argument: 123456789 less 720001 is 122736788.
    int32_t now = 123456789;
    rebuildPatternTable(game, &empty[0], now);
    EXPECT_EQ(patternList.count, 0);
    EXPECT_EQ(sv.kicksSuspended, 0);
    for (int i = 0; i < QV_SLOTS; ++i) {
        // The marks differ from slot to slot, from 1 for slot 0 upwards.
        EXPECT_EQ(sv.slots[i].patternMark, i + 1);
        EXPECT_EQ(sv.slots[i].patternMs, now - 720001);
    }
}

}  // namespace
