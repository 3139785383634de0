/*
 * Follows a cvar range check from the typed command to the stored record, the size notice to the
 * players, the list a client asks for, and the configuration lines. The list is a global table
 * that the commands change and the tests read directly. A deleted record stays in place with its
 * type set to CVAR_DELETED, so the numbers of the others hold until the list is emptied. Taking
 * the texts also clears them, so tests do it between steps to drop notices they do not check.
 */
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "admin/config_files.h"
#include "admin/cvar_ranges.h"
#include "admin_command_fixture.h"

namespace {

using Texts = std::vector<std::pair<int, std::string>>;
using Lines = std::vector<std::string>;

// One record as text, with its bounds exact.
std::string recordText(const stSvCvarRange& e) {
    // Seventeen significant digits tell any two doubles apart, which is why 1.6 appears as
    // 1.6000000000000001 in the expected records.
    char lo[40], hi[40];
    snprintf(lo, sizeof lo, "%.17g", e.lo);
    snprintf(hi, sizeof hi, "%.17g", e.hi);
    return std::to_string(e.type) + "|" + e.name + "|" + e.text + "|" + lo + "|" + hi;
}

std::vector<std::string> records(bool liveOnly = false) {
    std::vector<std::string> out;
    for (int i = 0; i < cvarRangeList.count; ++i) {
        const stSvCvarRange& e = *tableGet<stSvCvarRange>(cvarRangeList, i);
        if (!liveOnly || e.type != CVAR_DELETED) out.push_back(recordText(e));
    }
    return out;
}

class CvarRanges : public AdminCommandTest {
protected:
    void SetUp() override {
        AdminCommandTest::SetUp();
        player(0, "Alpha");
        player(3, "Delta", SLOT_INIT);
    }
    // One test swaps in an allocator that returns null. Restoring it here works even when an
    // assertion ends that test early, and it comes before the base class cleans up.
    void TearDown() override {
        tableAllocator = malloc;
        AdminCommandTest::TearDown();
    }
    // The size notice as every slot in use gets it.
    static Texts notice(const std::string& text) { return {{0, text}, {3, text}}; }

    std::string sectionText() {
        // Each call overwrites the same file. It is opened in binary mode so that the line ends
        // are compared just as written, and closed before reading so that the buffered text is on
        // disk.
        std::string path = dir + "/section.cfg";
        FILE* f = fopen(path.c_str(), "wb");
        writeCvarRangeSection(f);
        fclose(f);
        return readFile(path);
    }
};

TEST(CvarBoundText, SixDecimalsWithoutTrailingZeros) {
    struct Case {
        double bound;
        const char* text;
    } cases[] = {
        {30, "30"},      {0.5, "0.5"},     {-2.25, "-2.25"},      {0, "0"},        {100, "100"},
        {1.6, "1.6"},    {-0.25, "-0.25"}, {0.0000004, "0"},      {-0.0000004, "-0"}, {0.1234567, "0.123457"},
        {1e22, "10000000000000000000000"},
    };
    char out[QV_BOUND_TEXT];
    // A value too small for six decimals keeps its sign, so -0.0000004 gives -0, while 0.1234567
    // is rounded up in the last place to 0.123457.
    for (const Case& c : cases) EXPECT_STREQ(cvarBoundText(c.bound, out), c.text) << c.bound;
}

TEST(CvarBoundText, ABoundTooLargeForSixDecimalsStillReadsBack) {
    char out[QV_BOUND_TEXT];
    // Written out in full, the largest double has 309 digits. The text has to stay within the
    // buffer, terminator included, and still give strtod the very same value.
    for (double v : {1e42, -3.5e60, 1.7976931348623157e308}) {
        cvarBoundText(v, out);
        EXPECT_LT(strlen(out), sizeof out);
        EXPECT_EQ(strtod(out, nullptr), v) << out;
    }
}

TEST_F(CvarRanges, AddsEveryTypeAndTellsThePlayersTheSize) {
    std::string longName(80, 'n');
    struct Case {
        const char* line;
        std::string echo;
        std::string record;
    } cases[] = {
        {"qv_sv_Cvar cl_maxfps in 125 30", "Cvar Check Added: cl_maxfps IN 30 125", "1|cl_maxfps||30|125"},
        {"qv_sv_Cvar r_gamma IN 0.5 1.6", "Cvar Check Added: r_gamma IN 0.5 1.6", "1|r_gamma||0.5|1.6000000000000001"},
        {"qv_sv_Cvar cg_fov OUT 90", "Cvar Check Added: cg_fov OUT 90 90", "2|cg_fov||90|90"},
        {"qv_sv_Cvar snaps oUt", "Cvar Check Added: snaps OUT 0 0", "2|snaps||0|0"},
        {"qv_sv_Cvar rate in abc", "Cvar Check Added: rate IN 0 0", "1|rate||0|0"},
        {"qv_sv_Cvar rate in 5x \"\"", "Cvar Check Added: rate IN 5 5", "1|rate||5|5"},
        {"qv_sv_Cvar rate in -3 -7", "Cvar Check Added: rate IN -7 -3", "1|rate||-7|-3"},
        {"qv_sv_Cvar name include abc", "Cvar Check Added: name INCLUDE \"ABC\"", "21|name|ABC|0|0"},
        {"qv_sv_Cvar name EXCLUDE \"a b\" extra", "Cvar Check Added: name EXCLUDE \"A B\"", "22|name|A B|0|0"},
        {"qv_sv_Cvar name exclude", "Cvar Check Added: name EXCLUDE \"\"", "22|name||0|0"},
        {"qv_sv_Cvar \"my cvar\" in 1 2", "Cvar Check Added: my cvar IN 1 2", "1|my cvar||1|2"},
        {"qv_sv_Cvar \"\" in 1", "Cvar Check Added:  IN 1 1", "1|||1|1"},
        {"qv_sv_Cvar x include a\"b", "Cvar Check Added: x INCLUDE \"A\"B\"", "21|x|A\"B|0|0"},
        {"qv_sv_Cvar x\tin 1\t2", "Cvar Check Added: x IN 1 2", "1|x||1|2"},
    };
    // The list is not emptied between rows, so each row must append one record and announce a size
    // one higher. The three rate rows show that a repeated name adds a record instead of replacing
    // one. Bounds are stored in rising order, so -3 -7 becomes -7 -3; a missing or empty second
    // bound takes the value of the first, and one without a number counts as 0.
    int count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), Lines{c.echo}) << c.line;
        ASSERT_EQ(cvarRangeList.count, ++count);
        EXPECT_EQ(recordText(*tableGet<stSvCvarRange>(cvarRangeList, count - 1)), c.record) << c.line;
        EXPECT_EQ(texts(), notice("K" + std::to_string(count))) << c.line;
    }

    // Over-long names and texts are cut to 63 characters.
    run("qv_sv_Cvar " + longName + " include " + longName);
    // The loop ended with count records, so the new one has index count. The reference is done
    // with before the next command, which may grow the table.
    const stSvCvarRange& e = *tableGet<stSvCvarRange>(cvarRangeList, count);
    EXPECT_EQ(std::string(e.name), longName.substr(0, 63));
    EXPECT_EQ(std::string(e.text), std::string(63, 'N'));

    // A not-a-number bound is kept where it was typed.
    run("qv_sv_Cvar v in nan 1");
    const stSvCvarRange& n = *tableGet<stSvCvarRange>(cvarRangeList, count + 1);
    EXPECT_TRUE(isnan(n.lo));
    EXPECT_EQ(n.hi, 1.0);
}

TEST_F(CvarRanges, AnUnknownOrMissingTypeAddsNothing) {
    for (const char* line : {"qv_sv_Cvar cl_maxfps between 1 2", "qv_sv_Cvar cl_maxfps", "qv_sv_Cvar",
                             "qv_sv_Cvar \"a b\" inn 1", "qv_sv_Cvar x i 1", "qv_sv_Cvar x included"}) {
        // The command and its space take 11 characters; the message repeats the rest as typed,
        // quotes included. The type has to match as a whole word, so i, inn and included all fail.
        std::string args = strlen(line) > 11 ? line + 11 : "";
        EXPECT_EQ(run(line), Lines{"Unable to Add Cvar Check - Invalid Specification: " + args}) << line;
        EXPECT_EQ(cvarRangeList.count, 0);
        EXPECT_TRUE(texts().empty()) << line;
    }
}

TEST_F(CvarRanges, AFailedGrowthAddsNothingAndTellsNobody) {
    tableAllocator = [](size_t) -> void* { return nullptr; };
    EXPECT_EQ(run("qv_sv_Cvar cl_maxfps in 30 125"), Lines{"Unable to Add Cvar Check - Memory Allocation Error"});
    EXPECT_EQ(cvarRangeList.count, 0);
    EXPECT_TRUE(texts().empty());
}

TEST_F(CvarRanges, DeletedEntriesKeepTheirNumbersUntilEmptied) {
    run("qv_sv_Cvar a in 1 2");
    run("qv_sv_Cvar b out 3");
    run("qv_sv_Cvar c include x");
    texts();

    EXPECT_EQ(run("qv_sv_CvarDel 2"), Lines{"Cvar Slot #2 (b) Deleted from Memory"});
    EXPECT_EQ(texts(), notice("K3")) << "the count holds deleted records too";
    EXPECT_EQ(run("qv_sv_CvarList"),
              (Lines{"1: \"a\" IN 1 2", "3: \"c\" INCLUDE \"X\"", "End of Cvar Range Check List (2 listed)"}));

    struct Refusal {
        const char* line;
        const char* message;
    } refusals[] = {
        {"qv_sv_CvarDel 2", "Cvar Slot #2 has already been Deleted"},
        {"qv_sv_CvarDel -2", "Cvar Slot #2 has already been Deleted"},
        {"qv_sv_CvarDel 4", "Invalid Cvar Slot #4 Specified"},
        {"qv_sv_CvarDel 0", "Invalid Cvar Slot #0 Specified"},
        {"qv_sv_CvarDel", "Invalid Cvar Slot #0 Specified"},
        {"qv_sv_CvarDel x", "Invalid Cvar Slot #0 Specified"},
    };
    // The sign is dropped, so -2 means entry 2, and reading stops at the first character that is
    // no digit, so 3- further down means entry 3. Missing or unreadable numbers become 0, which is
    // refused like a number past the end.
    for (const Refusal& r : refusals) {
        EXPECT_EQ(run(r.line), Lines{r.message}) << r.line;
        EXPECT_TRUE(texts().empty()) << r.line;
    }
    EXPECT_EQ(run("qv_sv_CvarDel 3-"), Lines{"Cvar Slot #3 (c) Deleted from Memory"});
    EXPECT_EQ(records(true), Lines{"1|a||1|2"});
    texts();

    EXPECT_EQ(run("qv_sv_CvarEmpty now"), Lines{"Cvar List (in Memory) has been Emptied"});
    EXPECT_EQ(texts(), notice("K0"));
    EXPECT_EQ(run("qv_sv_CvarList everything"), Lines{"End of Cvar Range Check List (0 listed)"});
    run("qv_sv_Cvar d in 5");
    EXPECT_EQ(texts(), notice("K1"));
    EXPECT_EQ(run("qv_sv_CvarList"), (Lines{"1: \"d\" IN 5 5", "End of Cvar Range Check List (1 listed)"}));
}

TEST_F(CvarRanges, APlayerGetsTheSizeOrTheEntriesItAsksFor) {
    for (const char* line : {"qv_sv_Cvar a in 1 2", "qv_sv_Cvar b out 3", "qv_sv_Cvar c include x",
                             "qv_sv_Cvar d exclude \"y z\"", "qv_sv_Cvar e in 0.5"})
        run(line);
    run("qv_sv_CvarDel 2");
    texts();
    sv.clientVersion = 1072;

    sv.slots[0].confirmed = 0;
    // The answer is K0 although the list holds five records.
    listCvarRanges(game, 0, 0);
    EXPECT_EQ(texts(), (Texts{{0, "K0"}})) << "an unconfirmed client learns nothing of the list";

    sv.slots[0].confirmed = 1;
    struct Case {
        int start;
        int version;
        std::string text;  // "" = nothing sent
    } cases[] = {
        {-1, 1072, "K5"},
        {5, 1072, "K5"},
        {0, 1072, "K1: \"a\" IN 1 2\n3: \"c\" INCLUDE \"X\"\n4: \"d\" EXCLUDE \"Y Z\"\n5: \"e\" IN 0.5 0.5"},
        {2, 1072, "K3: \"c\" INCLUDE \"X\"\n4: \"d\" EXCLUDE \"Y Z\"\n5: \"e\" IN 0.5 0.5"},
        {3, 1018, "K4: \"d\" EXCLUDE \"Y Z\""},
        {1, 1018, ""},
        {4, 1019, "K5: \"e\" IN 0.5 0.5"},
    };
    // The start counts from 0, so 2 begins with entry 3. A start of -1 or one equal to the count
    // gets just the size. At version 1018 the answer holds only the entry asked for, so start 1,
    // the deleted entry, sends nothing; 1072 gets the rest of the list with deleted entries left
    // out.
    for (const Case& c : cases) {
        sv.clientVersion = c.version;
        listCvarRanges(game, 0, c.start);
        Texts expect;
        if (!c.text.empty()) expect.emplace_back(0, c.text);
        EXPECT_EQ(texts(), expect) << "start " << c.start << " version " << c.version;
    }
}

TEST_F(CvarRanges, AListAnswerEndsWithTheLastWholeLineWithin1000Characters) {
    sv.slots[0].confirmed = 1;
    sv.clientVersion = 1072;
    // Thirteen lines of 72 or 73 characters make 953 with 'K' and the line
    // feeds; a fourteenth of 13 + n characters fits while n is at most 34.
    for (int last : {34, 35}) {
        // Emptying restarts the numbers at 1, on which the line lengths depend. Nine lines of 72,
        // four of 73, twelve line feeds and the K make 953. One more line feed and 13 + 34
        // characters give 1001, which is 1000 without the K; with 35 the line is left out.
        run("qv_sv_CvarEmpty");
        for (int i = 0; i < 13; ++i) run("qv_sv_Cvar " + std::string(60, 'c') + " in 1");
        run("qv_sv_Cvar " + std::string(last, 'd') + " in 1");
        // This entry would fit even after the fourteenth is left out, so its absence shows that
        // the walk stops there and does not look for shorter lines.
        run("qv_sv_Cvar e in 1");
        texts();
        listCvarRanges(game, 0, 0);
        Texts got = texts();
        ASSERT_EQ(got.size(), 1u);
        const std::string& text = got[0].second;
        EXPECT_EQ(text.size(), last == 34 ? 1001u : 953u) << last;
        std::string lastLine = last == 34 ? "14: \"" + std::string(34, 'd') + "\" IN 1 1"
                                          : "13: \"" + std::string(60, 'c') + "\" IN 1 1";
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), lastLine) << "the walk stops at the first line that does not fit";
    }
}

TEST_F(CvarRanges, TheConfigurationLinesReadBackToTheSameList) {
    for (const char* line : {"qv_sv_Cvar cl_maxfps in 125 30", "qv_sv_Cvar r_gamma in 0.5 1.6",
                             "qv_sv_Cvar gone out 1", "qv_sv_Cvar cg_fov out -0.25 100", "qv_sv_Cvar name include abc",
                             "qv_sv_Cvar name exclude", "qv_sv_Cvar \"my cvar\" exclude \"a b\"",
                             "qv_sv_Cvar \"\" in 2", "qv_sv_Cvar \"tab\there\" in 3", "qv_sv_Cvar q include a\"b",
                             "qv_sv_Cvar big in 1e42"})
        run(line);
    run("qv_sv_CvarDel 3");
    // A name is quoted only when it is empty or holds a space or tab. A text is always quoted
    // unless it has a quote inside, as in A"B, which goes out bare. The bound 1e42 is too large
    // for six decimals and is written with an exponent.
    std::string section = sectionText();
    EXPECT_EQ(section,
              "qv_sv_cvar cl_maxfps IN 30 125\r\n"
              "qv_sv_cvar r_gamma IN 0.5 1.6\r\n"
              "qv_sv_cvar cg_fov OUT -0.25 100\r\n"
              "qv_sv_cvar name INCLUDE \"ABC\"\r\n"
              "qv_sv_cvar name EXCLUDE \"\"\r\n"
              "qv_sv_cvar \"my cvar\" EXCLUDE \"A B\"\r\n"
              "qv_sv_cvar \"\" IN 2 2\r\n"
              "qv_sv_cvar \"tab\there\" IN 3 3\r\n"
              "qv_sv_cvar q INCLUDE A\"B\r\n"
              "qv_sv_cvar big IN 1e+42 1e+42\r\n");

    // Read back as the configuration load runs qvsv.cfg: emptied first.
    std::vector<std::string> before = records(true);
    // Without the leading empty command the lines would be appended to the records still in memory
    // and double the list.
    writeFile(dir + "/qvsv.cfg", "qv_sv_cvarempty\r\n" + section);
    loadConfigFile(game, (char*)"qvsv.cfg", 0, 1);
    // The left side includes deleted records and the right side was taken without them, so
    // equality proves that none came back.
    EXPECT_EQ(records(), before) << "deleted entries are gone and the rest renumbered";
    EXPECT_EQ(sectionText(), section);
}

}  // namespace
