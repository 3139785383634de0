/*
 * Checks how console commands are looked up and run. One test walks the dispatch table; the others
 * work through a fixture that makes a temporary home directory, enables the module, and feeds
 * lines to sv_processCmd or config files to loadConfigFile. A config file's lines go back through
 * the same commands, so a test can judge a load by the captured output or by the settings it
 * leaves in sv. Those settings are global and outlive a test, which is why the teardown puts back
 * the ones the lines change.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "admin/command_processor.h"
#include "admin/command_table.h"
#include "admin/config_files.h"
#include "base/state.h"
#include "base/text.h"
#include "capture_game.h"
#include "module_files.h"

namespace {

TEST(CommandDispatch, TestsTheCommandsInTheirFixedOrder) {
    const char* const order[QV_COMMAND_COUNT] = {
        "qv_sv_Enable", "qv_sv_Disable", "qv_sv_Load", "qv_sv_Ver", "qv_sv_Plist", "qv_sv_BanList", "qv_sv_Ban",
        "qv_sv_Kick", "qv_sv_GetSs", "qv_sv_BadName", "qv_sv_BadNameList", "qv_sv_BadNameDel", "QV_SV_BADNAMEEMPTY",
        "qv_sv_CvarList", "qv_sv_CvarVal", "QV_SV_CVAR=", "qv_sv_Cvar", "qv_sv_BindSrch", "QV_SV_BIND?",
        "qv_sv_CvarSrch", "QV_SV_CVAR?", "qv_sv_CvarUser", "qv_sv_CvarChanged", "qv_sv_WriteCfg", "qv_sv_BanEmpty",
        "qv_sv_BanLoad", "qv_sv_UnBan", "qv_sv_ReBan", "qv_sv_UpdBanFile", "qv_sv_CvarEmpty", "qv_sv_CvarDel",
        "qv_sv_Restart", "qv_sv_Update", "qv_sv_Power", "qv_sv_PowerList", "qv_sv_PowerPoints", "qv_sv_BanGuid",
        "qv_sv_UnbanGuid", "QV_SV_BANMASK", "QV_SV_ENABLEKICKS", "QV_SV_PROTECTNAME", "QV_SV_PROTECTTAG",
        "QV_SV_TASK", "QV_SV_TLIST", "QV_SV_TASKDEL", "QV_SV_TASKEMPTY", "QV_SV_RCON", "QV_SV_RLIST",
        "QV_SV_NAMELOCK", "QV_SV_NAMELOCKLIST", "QV_SV_NAMELOCKEMPTY", "QV_SV_NEWLOG", "QV_SV_SAY", "QV_SV_RESERVE",
        "QV_SV_INIT", "QV_SV_MD5TOOL", "QV_SV_MD5TOOLLIST", "QV_SV_MD5TOOLDEL", "QV_SV_MD5TOOLEMPTY",
        "QV_SV_SETSVVER", "QV_SV_SETCLVER", "QV_SV_SETAGVER", "QV_SV_IPGUARD", "QV_SV_HOMEPATH",
    };
    int fromTable = 0;
    for (int i = 0; i < QV_COMMAND_COUNT; ++i) {
        EXPECT_STREQ(commandDispatch[i].name, order[i]) << i + 1;
        // The named commands take their spelling from the table completion offers.
        for (int k = 0; k < QV_COMMAND_TABLE_SIZE; ++k)
            if (commandDispatch[i].name == commandTable[k].name) ++fromTable;
    }
    // The loop above compares name pointers, not text. A dispatch row with its own copy of the
    // same spelling could pass the string check and still leave this count short.
    EXPECT_EQ(fromTable, QV_COMMAND_TABLE_SIZE);
    // One more entry with a null name follows the counted ones, so a walk over the table can also
    // stop without knowing its size.
    EXPECT_EQ(commandTable[QV_COMMAND_TABLE_SIZE].name, nullptr);
    EXPECT_EQ(commandDispatch[0].flags, CMD_WHILE_DISABLED);
    // Starts at 1 because row 0, qv_sv_Enable, is the one command allowed to run while the module
    // is disabled.
    for (int i = 1; i < QV_COMMAND_COUNT; ++i) EXPECT_EQ(commandDispatch[i].flags, 0) << order[i];
}

class CommandLines : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("qvcmd");
        // homeDir is stored with its closing slash; dir has none, so file() adds its own.
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        sv.enabled = 1;
    }
    void TearDown() override {
        sv.enabled = 0;
        sv.homeDir[0] = 0;
        sv.qv_sv_KickLen = 2;
        sv.qv_sv_CvarFreq = 6;
        sv.qv_sv_SsDelay = 0;
        removeTree(dir);
    }
    // Passes a writable copy, because sv_processCmd takes a plain char pointer. The length leaves
    // out the ending null, and a return value of 1 is expected whatever the line says.
    void run(const std::string& text, int depth = 0) {
        std::string line = text;
        EXPECT_EQ(sv_processCmd(&game.record, (int)line.size(), &line[0], depth), 1);
    }
    int count(const std::string& text) const {
        int n = 0;
        for (auto& l : game.lines()) n += l == text;
        return n;
    }
    void file(const char* name, const std::string& content) { writeFile(dir + "/" + name, content); }

    std::string dir;
    CaptureGame game;
};

TEST_F(CommandLines, NullAndEmptyLinesSayNothing) {
    EXPECT_EQ(sv_processCmd(&game.record, 0, nullptr, 0), 1);
    char empty[] = "";
    EXPECT_EQ(sv_processCmd(&game.record, 0, empty, 0), 1);
    sv.enabled = 0;
    EXPECT_EQ(sv_processCmd(&game.record, 0, empty, 0), 1);
    EXPECT_TRUE(game.lines().empty());
}

TEST_F(CommandLines, FileLinesRunSkippingCommentLines) {
    file("a.cfg",
         "  ; a comment\n"
         "// another\n"
         "\t\\ and another qv_sv_SsDelay 9\n"
         "qv_sv_KickLen 3 // three\r\n"
         "\n"
         "   \r\n"
         "qv_sv_CvarFreq 4");  // no line end after the last line
    run("qv_sv_Load a.cfg");
    EXPECT_EQ(sv.qv_sv_KickLen, 3);
    EXPECT_EQ(sv.qv_sv_CvarFreq, 4);
    // The 9 stands in a line whose first character after the tab is a backslash, so a 0 here shows
    // that the whole line was passed over.
    EXPECT_EQ(sv.qv_sv_SsDelay, 0);
    EXPECT_EQ(game.joined(), "qv_sv_KickLen = 3 (0 to 60)\nqv_sv_CvarFreq = 4 (2 to 10)\n");
}

TEST_F(CommandLines, NestedLoadsStopPastDepthFour) {
    file("self.cfg", "qv_sv_SsDelay 7\nqv_sv_Load self.cfg\n");
    // From the console the file runs at depth 1 and 3; the load at 5 is refused.
    run("qv_sv_Load self.cfg");
    // Each level sets the value before it loads the file again, so the number of these lines is
    // the number of levels that ran.
    EXPECT_EQ(count("qv_sv_SsDelay = 7 (0 to 60)"), 2);
    EXPECT_EQ(count("Too Many Nested Loads Error"), 1);
    // A file of the start-up runs at depth 0: then at 2 and 4, and 6 is refused.
    CaptureGame::lines().clear();
    char name[] = "self.cfg";
    loadConfigFile(&game.record, name, 0, 0);
    EXPECT_EQ(count("qv_sv_SsDelay = 7 (0 to 60)"), 3);
    EXPECT_EQ(count("Too Many Nested Loads Error"), 1);
}

// Called directly with zeros, loadConfigFile is silent about a missing file; the console command
// names it.
TEST_F(CommandLines, MissingFilesAreReportedOnlyWhenAsked) {
    char name[] = "absent.cfg";
    loadConfigFile(&game.record, name, 0, 0);
    EXPECT_TRUE(game.lines().empty());
    run("qv_sv_Load absent.cfg");
    EXPECT_EQ(game.joined(), "File Not Found: absent.cfg\n");
}

TEST_F(CommandLines, OnlyRegularFilesAreRun) {
    // Each of these would block the game or never reach its end.
    ASSERT_EQ(mkfifo((dir + "/pipe.cfg").c_str(), 0600), 0);
    // The link must be judged by what it points to, a device without an end, and not by its own
    // name in the folder.
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.cfg").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/folder.cfg").c_str(), 0700), 0);
    for (const char* name : {"pipe.cfg", "zero.cfg", "folder.cfg"}) {
        SCOPED_TRACE(name);
        CaptureGame::lines().clear();
        run(std::string("qv_sv_Load ") + name);
        EXPECT_EQ(game.joined(), std::string("File Not Found: ") + name + "\n");
    }
}

// The command is in lower case here while the table spells it qv_sv_Load, so the match also has to
// ignore case.
TEST_F(CommandLines, LoadWithoutANameRunsTheDefaultConfig) {
    file("qvsv.cfg", "qv_sv_KickLen 9\n");
    run("qv_sv_load");
    EXPECT_EQ(game.joined(), "No File Specified; Loading qvsv.cfg as Default Config\nqv_sv_KickLen = 9 (0 to 60)\n");
}

// A tab ends the command word. The blank inside the name stays, while the two blanks before the
// comment, and the comment itself, are cut off.
TEST_F(CommandLines, LoadTakesTheRestOfTheLineAsTheName) {
    file("my server.cfg", "qv_sv_KickLen 4\n");
    run("qv_sv_Load\tmy server.cfg  // my own");
    EXPECT_EQ(sv.qv_sv_KickLen, 4);
}

}  // namespace
