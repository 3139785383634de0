/*
 * Checks how a line describing a file check becomes an entry, and how the console commands keep
 * the list of such entries. The first tests hand text straight to parseMd5ToolEntry and compare
 * the fields; the others go through the commands, which add to md5ToolList, and compare the
 * answers printed. In both, numbers are fitted to what an entry allows: offsets go down to a
 * multiple of 16, and lengths are held between 16 and 2048.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "admin/md5_tool.h"
#include "admin_command_fixture.h"
#include "base/tables.h"

namespace {

using Lines = std::vector<std::string>;

// What one specification should give. The texts are held as pointers, so the strings behind them
// must live as long as the case table.
struct Expected {
    char platform;
    const char* version;
    char action;
    const char* path;
    uint32_t size, offset, length;
    const char* expected;
};

void expectEntry(const stSvMd5Tool& e, const Expected& x) {
    EXPECT_EQ(e.deleted, 0);
    EXPECT_EQ(e.platform, x.platform);
    EXPECT_STREQ(e.versionMatch, x.version);
    EXPECT_EQ(e.action, x.action);
    EXPECT_STREQ(e.path, x.path);
    EXPECT_EQ(e.size, x.size);
    EXPECT_EQ(e.offset, x.offset);
    EXPECT_EQ(e.length, x.length);
    EXPECT_STREQ(e.expected, x.expected);
}

// The place of a field decides its meaning, and letters or a minus before a number are skipped:
// SZ-7 AT100 LEN1 gives 7, 96 and 16. A lone LEN16 stands in the size's place and reads as 0.
// Where no answer is given, NOT_FOUND is looked for before READ_FAIL, even inside a path.
TEST(Md5ToolSpecification, FieldsArePositional) {
    // 300 characters are cut to 255 for the path; the version in the table is cut from 36 to 32.
    const std::string longPath(300, 'p');
    const std::string pathKept = longPath.substr(0, 255);
    const struct {
        std::string spec;
        Expected x;
    } cases[] = {
        {"w 1.32 v main/pak0.pk3 12345 4096 512 ABCDEF",
         {'w', "1.32", 'v', "main/pak0.pk3", 12345, 4096, 512, "ABCDEF"}},
        {"W 1.32 V main/pak0.pk3 sz12345 At4096 LeN512 ABCDEF",
         {'w', "1.32", 'v', "main/pak0.pk3", 12345, 4096, 512, "ABCDEF"}},
        {"windows \"\" Alert \"my files/a b.dll\" SZ-7 AT100 LEN1 \"AA BB\"",
         {'w', "", 'a', "my files/a b.dll", 7, 96, 16, "AA BB"}},
        {"a \"\" l x.cfg 0 15 0 X", {'a', "", 'l', "x.cfg", 0, 0, 16, "X"}},
        {"l v2 l x.cfg 0 31 5000 X", {'l', "v2", 'l', "x.cfg", 0, 16, 2048, "X"}},
        {"l v2 l x.cfg 0 32 2048 X", {'l', "v2", 'l', "x.cfg", 0, 32, 2048, "X"}},
        {"m any l x.cfg LEN16", {'m', "any", 'l', "x.cfg", 0, 0, 16, ""}},  // a prefix of another field reads 0
        // Missing answers are taken from the words anywhere in the text.
        {"w 1.32 v hack.dll not_found", {'w', "1.32", 'v', "hack.dll", 0, 0, 16, "NOT_FOUND"}},
        {"w 1.32 v hack.dll 1 2 3 \"\" read_fail", {'w', "1.32", 'v', "hack.dll", 1, 0, 16, "READ_FAIL"}},
        {"w 1.32 v NOT_FOUND_dir/x.dll 1 2 3", {'w', "1.32", 'v', "NOT_FOUND_dir/x.dll", 1, 0, 16, "NOT_FOUND"}},
        {"w read_fail v x.dll 1 2 3 \"\" not_found", {'w', "read_fail", 'v', "x.dll", 1, 0, 16, "NOT_FOUND"}},
        {"w 1.32 v x.dll 1 2 3", {'w', "1.32", 'v', "x.dll", 1, 0, 16, ""}},
        // Fields are cut to their room.
        {"w 123456789012345678901234567890123456 v x 1 1 1 y",
         {'w', "12345678901234567890123456789012", 'v', "x", 1, 0, 16, "y"}},
        {"w v v " + longPath + " 1 1 1 y", {'w', "v", 'v', pathKept.c_str(), 1, 0, 16, "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        // The test gives e no values of its own, so the parser has to fill each field, deleted
        // included.
        stSvMd5Tool e;
        ASSERT_TRUE(parseMd5ToolEntry(c.spec.c_str(), &e));
        expectEntry(e, c.x);
    }
}

// The version is the one field among the first four that may be empty. A quoted empty platform,
// action or path is refused just like one left out.
TEST(Md5ToolSpecification, APlatformAnActionAndAPathAreNeeded) {
    for (const char* spec : {"", "w", "w 1.32", "w 1.32 v", "w 1.32 v \"\"", "\"\" 1.32 v x.dll", "w 1.32 \"\" x.dll"}) {
        stSvMd5Tool e;
        EXPECT_FALSE(parseMd5ToolEntry(spec, &e)) << spec;
    }
    stSvMd5Tool e;
    EXPECT_FALSE(parseMd5ToolEntry(nullptr, &e));
}

using Md5ToolCommands = AdminCommandTest;

TEST_F(Md5ToolCommands, AddListDeleteAndEmpty) {
    EXPECT_EQ(runLine("QV_SV_MD5TOOL w 1.32 v main/pak0.pk3 SZ100 AT100 LEN5000 \"aa bb\""),
              "Added MD5Tool Entry: w \"1.32\" v \"main/pak0.pk3\" SZ100 AT96 LEN2048 \"aa bb\"");
    // The word not_found stands where the size belongs: it reads as 0 there and is still picked up
    // as the answer.
    EXPECT_EQ(runLine("qv_sv_md5tool L \"\" a cheat.so not_found"),
              "Added MD5Tool Entry: l \"\" a \"cheat.so\" SZ0 AT0 LEN16 \"NOT_FOUND\"");
    EXPECT_EQ(runLine("QV_SV_MD5TOOL a x l same 1 2 3 4"), "Added MD5Tool Entry: a \"x\" l \"same\" SZ1 AT0 LEN16 \"4\"");
    EXPECT_EQ(runLine("QV_SV_MD5TOOL a x l same 1 2 3 4"), "Added MD5Tool Entry: a \"x\" l \"same\" SZ1 AT0 LEN16 \"4\"")
        << "an equal entry is added again";
    EXPECT_EQ(runLine("QV_SV_MD5TOOL w 1.32 v"), "Unable to Add MD5Tool Entry - Invalid Specification: w 1.32 v");
    EXPECT_EQ(runLine("QV_SV_MD5TOOL"), "Unable to Add MD5Tool Entry - Invalid Specification: ");
    // The two refused lines took no slot.
    EXPECT_EQ(md5ToolList.count, 4);

    // Slots count from 1, and deletion only marks the entry, so the numbers after it do not shift
    // and the list still counts four. -2 is read as 2, while a word reads as 0 and is out of
    // range.
    EXPECT_EQ(runLine("QV_SV_MD5TOOLDEL 2"), "Slot #2 deleted");
    EXPECT_EQ(runLine("QV_SV_MD5TOOLDEL -2"), "Slot #2 is already deleted");
    for (const char* bad : {"QV_SV_MD5TOOLDEL", "QV_SV_MD5TOOLDEL 0", "QV_SV_MD5TOOLDEL 5", "QV_SV_MD5TOOLDEL x"})
        EXPECT_EQ(runLine(bad), "Invalid Slot# Specified") << bad;
    EXPECT_EQ(run("QV_SV_MD5TOOLLIST"),
              (Lines{"1 w \"1.32\" v \"main/pak0.pk3\" SZ100 AT96 LEN2048 \"aa bb\"",
                     "2 *DELETED* l \"\" a \"cheat.so\" SZ0 AT0 LEN16 \"NOT_FOUND\"",
                     "3 a \"x\" l \"same\" SZ1 AT0 LEN16 \"4\"", "4 a \"x\" l \"same\" SZ1 AT0 LEN16 \"4\"",
                     "End of MD5Tool List (4 Entries)"}));

    // Emptying, unlike deleting, gives the slots back: the next entry is number 1 again.
    EXPECT_EQ(runLine("QV_SV_MD5TOOLEMPTY"), "MD5Tool List (in Memory) has been Emptied");
    EXPECT_EQ(run("QV_SV_MD5TOOLLIST"), Lines{"End of MD5Tool List (0 Entries)"});
    run("QV_SV_MD5TOOL a \"\" a x");
    EXPECT_EQ(run("QV_SV_MD5TOOLLIST"),
              (Lines{"1 a \"\" a \"x\" SZ0 AT0 LEN16 \"\"", "End of MD5Tool List (1 Entry)"}));
}

// The quoted field must reach the parser in one piece. Split at its space, b would become the
// version and 1.0 the action.
TEST_F(Md5ToolCommands, AQuotedFirstFieldIsReadWhole) {
    EXPECT_EQ(runLine("QV_SV_MD5TOOL \"a b\" 1.0 v path"),
              "Added MD5Tool Entry: a \"1.0\" v \"path\" SZ0 AT0 LEN16 \"\"");
    EXPECT_EQ(runLine("QV_SV_MD5TOOL \"\" x v path"),
              "Unable to Add MD5Tool Entry - Invalid Specification: \"\" x v path");
    EXPECT_EQ(md5ToolList.count, 1);
}

// The first four entries are added while memory can still be had. The fifth needs the table to
// grow; when that fails, no line claims it was added and the count stays at 4.
TEST_F(Md5ToolCommands, AListThatCannotGrowStoresNothing) {
    for (int i = 0; i < 4; ++i) run("QV_SV_MD5TOOL a \"\" a x");
    tableAllocator = failingAllocation;
    EXPECT_TRUE(run("QV_SV_MD5TOOL a \"\" a y").empty());
    EXPECT_EQ(md5ToolList.count, 4);
}

}  // namespace
