/*
 * Feeds console lines to the module and checks the exact replies and the calls it makes to the
 * game, first while disabled, then while running. Tests that need a running module call start();
 * the disabled test sets the cvar before load(), so that the start-up does not apply until the
 * enable command changes it. Name matching, the echo of an unknown line and the file messages of
 * the load command are checked on a running module.
 */
#include <string>
#include <vector>

#include "command_test.h"

namespace {

using CommandProcessorTest = CommandTest;

const char kDisabled[] = "Quorvane Server is currently Disabled";
// The version line of an enabled module; the plug-in versions may vary.
bool isBanner(const std::string& line) {
    const std::string head = "Quorvane Server (v1.072 | A", tail = ") Enabled";
    // The length test comes before the tail comparison so that the tail's position cannot wrap
    // below zero; it also demands at least one character between head and tail.
    return line.compare(0, head.size(), head) == 0 && line.size() > head.size() + tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(CommandProcessorTest, DisabledModuleAnswersOnlyEnable) {
    engine.setCvar("sv_quorvane", "0");
    load();
    // Blank, comment-only and unknown lines must get the same answer as real commands.
    for (const char* line : {"qv_sv_Ver", "qv_sv_Disable", "qv_sv_Load qvsv.cfg", "qv_sv_KickLen 5", "qv_sv_LogPw\tx",
                             "no such thing", "   \t ", "// only a comment", "QV_SV_TASK 1 say hi"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(reply(line), std::vector<std::string>{kDisabled});
    }
    EXPECT_TRUE(engine.calls.empty());

    // Enabling says nothing itself; the start-up that the cvar now allows speaks.
    EXPECT_TRUE(reply("QV_SV_ENABLE").empty());
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].name, "set_sv_quorvane");
    EXPECT_EQ(engine.calls[0].argument, "1");
    frame();  // the start-up
    EXPECT_EQ(replyLine("qv_sv_KickLen 5"), "qv_sv_KickLen = 5 (0 to 60)");
    EXPECT_TRUE(isBanner(replyLine("qv_sv_Enable"))) << "an enabled module shows its version";
}

TEST_F(CommandProcessorTest, DisableTakesEffectOnlyAtTheNextStartUp) {
    start();
    EXPECT_EQ(replyLine("qv_sv_Disable"), "The Quorvane Server will be disabled the NEXT TIME upon startup.");
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].name, "set_sv_quorvane");
    EXPECT_EQ(engine.calls[0].argument, "0");
    EXPECT_TRUE(isBanner(replyLine("qv_sv_Ver")));
    EXPECT_EQ(replyLine("qv_sv_KickLen 7"), "qv_sv_KickLen = 7 (0 to 60)");
}

TEST_F(CommandProcessorTest, NameMatchesOnlyAsAWholeFirstToken) {
    start();
    // A leading quote may stay unclosed, but a quote after a bare name joins the token, and so
    // does a blank inside quotes: "qv_sv_Ver x" is one token and no command.
    const struct {
        const char* line;
        bool runs;
    } cases[] = {
        {"qv_sv_Ver", true},
        {"QV_SV_VER", true},
        {"qv_sv_ver extra words", true},
        {"\"qv_sv_Ver\"", true},
        {"\"qv_sv_Ver", true},
        {" \t qv_sv_Ver \t ", true},
        {"qv_sv_Ver// a comment", true},
        {"qv_sv_Ver\tx", true},
        {"qv_sv_Verx", false},
        {"xqv_sv_Ver", false},
        {"qv_sv_Ve", false},
        {"qv_sv_Ver\"", false},
        {"\"qv_sv_Ver x\"", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The expected echo is trimmed here but not cut at //, so a row that should not run must
        // hold no comment.
        std::string trimmed = c.line;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        std::string answer = replyLine(c.line);
        if (c.runs)
            EXPECT_TRUE(isBanner(answer)) << answer;
        else
            EXPECT_EQ(answer, "Unknown Command/Setting: " + trimmed);
    }
}

TEST_F(CommandProcessorTest, UnknownLinesAreShownCutAndTrimmed) {
    start();
    // The comment is cut first, then the outer blanks; the double space and the tab inside stay.
    EXPECT_EQ(replyLine("  frobnicate  the\tserver \t// why not "), "Unknown Command/Setting: frobnicate  the\tserver");
    EXPECT_EQ(replyLine("// nothing but a comment"), "Unknown Command/Setting: ");
    EXPECT_EQ(replyLine(" \t "), "Unknown Command/Setting: ");
    EXPECT_TRUE(reply("").empty()) << "an empty line says nothing";
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(CommandProcessorTest, LoadReportsWhatItCannotFind) {
    start();
    EXPECT_EQ(replyLine("qv_sv_Load no such file.cfg // gone"), "File Not Found: no such file.cfg");
    EXPECT_EQ(reply("qv_sv_Load"),
              (std::vector<std::string>{"No File Specified; Loading qvsv.cfg as Default Config", "File Not Found: qvsv.cfg"}));
}

}  // namespace
