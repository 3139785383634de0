/*
 * Checks where sv_print sends a message: to the console, the violation log, the cheat log or the
 * session log, depending on its level and on the globals sv.enabled and shuttingDown. The fixture
 * points the log paths at a temporary directory and stops the clock, so that whole log lines can
 * be compared. Each test reads the files back after the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "engine.h"
#include "interpose.h"
#include "module_files.h"

namespace {

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("qvprint");
        // The path ends in a slash because log file names are joined to it directly.
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s/session.log", dir.c_str());
        sv.enabled = 1;
        testctl::setClock(testctl::localTime(2026, 1, 2, 3, 4, 5), 0);
    }
    void TearDown() override {
        // sv and shuttingDown are globals that outlive the fixture, so values left here would
        // reach the next test.
        sv.homeDir[0] = 0;
        sv.sessionLogPath[0] = 0;
        sv.enabled = 0;
        shuttingDown = 0;
        removeTree(dir);
        testctl::resetAll();
    }
    std::string file(const char* name) { return readFile(dir + "/" + name); }
    // The date has the month first: 2 January 2026 is 01.02.2026.
    static std::string line(const std::string& text) { return "[01.02.2026 03:04:05] " + text + "\r\n"; }

    std::string dir;
    qvhost::Engine engine;
};

TEST_F(PrintTest, LevelsLandWhereTheyBelong) {
    struct {
        int level;
        bool viol, cheat, session;
    } cases[] = {
        {99, false, false, false}, {3, false, false, true},  {1, false, false, true},  {0, false, false, true},
        {-1, true, false, true},   {-2, false, true, true},  {-7, false, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.level);
        // A fresh directory for each level, since lines logged by the previous one would still be
        // in the files.
        removeTree(dir);
        dir = makeTempDir("qvprint");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s/session.log", dir.c_str());
        engine.clearRecords();
        std::string text = "message " + std::to_string(c.level);
        int r = sv_print(engine.record(), c.level, "%s", text.c_str());
        EXPECT_EQ(engine.console, std::vector<std::string>{text});
        EXPECT_EQ(file("sv_viol.log"), c.viol ? line(text) : "");
        EXPECT_EQ(file("sv_cheat.log"), c.cheat ? line(text) : "");
        EXPECT_EQ(file("session.log"), c.session ? line(text) : "");
        // Level 99 alone gives 0 here. The tests below get 1 even where no session line is
        // written, so the result does not prove a write.
        EXPECT_EQ(r, c.session ? 1 : 0);
    }
}

TEST_F(PrintTest, DisabledModuleKeepsOnlyConsoleAndViolationLogs) {
    sv.enabled = 0;
    EXPECT_EQ(sv_print(engine.record(), -1, "viol %d", 1), 1);
    EXPECT_EQ(sv_print(engine.record(), 1, "%s", "info"), 1);
    EXPECT_EQ(engine.console, (std::vector<std::string>{"viol 1", "info"}));
    EXPECT_EQ(file("sv_viol.log"), line("viol 1"));
    EXPECT_EQ(file("session.log"), "");
}

TEST_F(PrintTest, NothingOnceShuttingDown) {
    shuttingDown = 1;
    EXPECT_EQ(sv_print(engine.record(), -1, "%s", "late"), 1);
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(file("sv_viol.log"), "");
}

TEST_F(PrintTest, LongTextIsCut) {
    std::string big(5000, 'x');
    sv_print(engine.record(), 99, "%s", big.c_str());
    ASSERT_EQ(engine.console.size(), 1u);
    // The text arrives as one shortened line, not split over several.
    EXPECT_EQ(engine.console[0].size(), 4149u);
}

}  // namespace
