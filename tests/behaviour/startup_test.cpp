#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_faults.h"
#include "module_fixture.h"

namespace {

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class StartUpTest : public ModuleTest {
protected:
    void startUp() {
        load();
        ASSERT_EQ(frame(), nullptr);
    }
};

TEST_F(StartUpTest, ColdStartOnAnEmptyHome) {
    testctl::setClock(testctl::localTime(2026, 3, 4, 5, 6, 7), 0);
    startUp();
    for (const char* d : {"htm", "dll", "svlogs", "svss"}) {
        EXPECT_TRUE(isDir(qvHome() + d)) << d;
        struct stat st;
        ASSERT_EQ(stat((qvHome() + d).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << d;
    }
    std::string log = qvHome() + "svlogs/00000001.log";
    std::string logText = readFile(log);
    EXPECT_EQ(logText.substr(0, logText.find('\n') + 1),
              "[03.04.2026 05:06:07] QV Log File " + log + " Opened for VRK (l)\r\n");
    std::string dat = readFile(qvHome() + "qvsv.dat");
    EXPECT_EQ(dat.substr(dat.find("\r\n")), "\r\nqv_sv_lognext 2\n\n");
    int ss = atoi(dat.c_str() + strlen("qv_sv_ssnext "));
    EXPECT_EQ(dat.compare(0, 13, "qv_sv_ssnext "), 0);
    EXPECT_GE(ss, 1);
    EXPECT_LE(ss, 999999);
    EXPECT_TRUE(engine.consoleHas("Quorvane Server (v1.072 | A0 C0.000) Enabled"));
    EXPECT_STREQ(engine.record()->msgPrefix, "^3Quorvane Server");
    EXPECT_EQ(std::string(engine.record()->homePath), qvHome());
    EXPECT_NE(engine.record()->hashCallback, nullptr);
}

TEST_F(StartUpTest, SerialsContinueFromQvsvDat) {
    ASSERT_EQ(mkdir(qvHome().c_str(), 0755), 0);
    writeFile(qvHome() + "qvsv.dat", "qv_sv_ssnext 42\r\nqv_sv_lognext 1000\n\n");
    startUp();
    // Serial 1000 is the ceiling: it is opened and the ring goes back to the floor.
    EXPECT_TRUE(fileExists(qvHome() + "svlogs/00001000.log"));
    EXPECT_EQ(readFile(qvHome() + "qvsv.dat"), "qv_sv_ssnext 42\r\nqv_sv_lognext 1\n\n");
}

// A process killed between a replacement's temporary file and its rename
// leaves "<name>.qvtmp-XXXXXX"; the start removes those of the module's own names,
// and nothing else that merely looks like them.
TEST_F(StartUpTest, TheStartRemovesWhatACutReplacementLeftAndNothingElse) {
    for (const char* d : {"", "htm", "dll", "svlogs", "svss"}) mkdir((qvHome() + d).c_str(), 0755);
    const std::vector<std::string> leftovers = {
        "qvsv.cfg.qvtmp-a1B2c3",        "qvsvlog.cfg.qvtmp-ZZZZZZ", "qvsv.dat.qvtmp-000000",
        "qvsv.db.qvtmp-q9w8e7",         "qvsvnew.so.qvtmp-Abcdef",  "qvcls.so.qvtmp-x1y2z3",
        "qvagsnew.so.qvtmp-AAAAAA",     "qvsv.so.qvtmp-k3K3k3",     "htm/ls001073.htm.qvtmp-Q1w2E3",
        "dll/lc001010.so.qvtmp-abc123", "svss/qv000041.htm.qvtmp-Zx9Zx9", "svss/qv000041.png.qvtmp-p0o9i8",
        // names an operator or a client chose
        "myserver.cfg.qvtmp-a1B2c3", "svss/shot.png.qvtmp-Zx9Zx9", "svss/QV000041.PNG.qvtmp-AAAAAA",
    };
    const std::vector<std::string> kept = {
        "qvsv.cfg.backup",                // an operator's copy: no temporary mark
        "qvsv.cfg.a1B2c3",                //
        "qvsv.cfg.qvtmp-bak",             // not six characters
        "qvsv.cfg.qvtmp-a1B2c3d",         // seven
        "qvsv.cfg.qvtmp-a1-2c3",          // not of the temporary alphabet
        "qvsv.cfg.qvtmp-a1B2c3.old",      // a leftover's name with more after it
        "svlogs/00001000.log.qvtmp-a1B2c3",  // not a folder of whole files
    };
    for (const std::string& f : leftovers) writeFile(qvHome() + f, "cut");
    for (const std::string& f : kept) writeFile(qvHome() + f, "someone's");
    // A folder and a link of a leftover's name are not the module's files.
    mkdir((qvHome() + "qvsv.db.qvtmp-Folder").c_str(), 0755);
    ASSERT_EQ(symlink("qvsv.cfg.backup", (qvHome() + "qvsv.cfg.qvtmp-Link00").c_str()), 0);
    startUp();
    for (const std::string& f : leftovers) EXPECT_FALSE(fileExists(qvHome() + f)) << f;
    for (const std::string& f : kept) EXPECT_EQ(readFile(qvHome() + f), "someone's") << f;
    EXPECT_TRUE(isDir(qvHome() + "qvsv.db.qvtmp-Folder"));
    struct stat st;
    EXPECT_EQ(lstat((qvHome() + "qvsv.cfg.qvtmp-Link00").c_str(), &st), 0);
}

// Whole files the module itself writes under names an operator or a
// client chose: "qv_sv_WriteCfg myserver.cfg" replaces home/myserver.cfg,
// and a client's image "shot.png" lands in svss/ with its page "shot.htm".
// A kill inside those replacements leaves the module's own marked
// temporary files, which the start should take away as it does for qvsv.cfg.
TEST_F(StartUpTest, EmptyHomePathTakesTheWorkingDirectory) {
    engine.setCvar("fs_homepath", "");
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(home.c_str()), 0);
    startUp();
    EXPECT_EQ(std::string(engine.record()->homePath), home + "/qv/");
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(StartUpTest, LanModeResolvesNoServiceHost) {
    testctl::setResolver([](const std::string&) { return std::string("10.1.2.3"); });
    startUp();
    // The four built-in security servers, the name-registration host and the ban host.
    EXPECT_EQ(testctl::resolverCalls(), 6);

    unload();
    testctl::setResolver([](const std::string&) { return std::string("10.1.2.3"); });
    writeFile(qvHome() + "qvsv.cfg", "qv_sv_lan 1\r\n");
    startUp();
    // qvsv.cfg is read after the security database, whose four hosts are
    // looked up before the setting takes effect; no service host is.
    EXPECT_EQ(testctl::resolverCalls(), 4);
}

class NewerModuleTest : public StartUpTest {
protected:
    void SetUp() override {
        StartUpTest::SetUp();
        base = makeTempDir("qvbase");
        engine.setCvar("fs_basepath", base);
        ASSERT_EQ(mkdir((base + "/qv").c_str(), 0755), 0);
    }
    void TearDown() override {
        StartUpTest::TearDown();
        removeTree(base);
    }
    std::string base;
};

TEST_F(NewerModuleTest, NewerVersionIsCopiedAndRestartRequested) {
    std::string candidate = readFile(QV_VERSION_1073_PATH);
    writeFile(base + "/qv/qvsv.so", candidate);
    load();
    EXPECT_STREQ(frame(), "QV ERROR: Server Failed to Initialize");
    EXPECT_TRUE(readFile(qvHome() + "qvsvnew.so") == candidate);
    EXPECT_EQ(engine.record()->restartPending, 1);
    EXPECT_TRUE(engine.consoleHas("Installing New Server Version from fs_basepath"));
}

TEST_F(NewerModuleTest, SameVersionChangesNothing) {
    writeFile(base + "/qv/qvsv.so", readFile(QV_VERSION_1072_PATH));
    load();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_FALSE(fileExists(qvHome() + "qvsvnew.so"));
    EXPECT_EQ(engine.record()->restartPending, 0);
    // The base directory's module files are copied into a home that lacks them.
    EXPECT_TRUE(readFile(qvHome() + "qvsv.so") == readFile(QV_VERSION_1072_PATH));
}

TEST_F(NewerModuleTest, IncompleteCopyRequestsNoRestart) {
    writeFile(base + "/qv/qvsv.so", readFile(QV_VERSION_1073_PATH));
    ASSERT_EQ(mkdir(qvHome().c_str(), 0755), 0);
    // A folder where the copy must go: the copy cannot be made.
    ASSERT_EQ(mkdir((qvHome() + "qvsvnew.so").c_str(), 0755), 0);
    load();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(engine.record()->restartPending, 0);
    EXPECT_TRUE(engine.consoleHas("ERROR Installing New Server Version (" + qvHome() + "qvsvnew.so)"));
}

// The copies of the start-up, failing at each step of their write: the
// newer module for the restart (an older copy there stays as it was) and a
// module file copied into a home that lacks it. The start-up goes on, asks
// for no restart and leaves no temporary file.
TEST_F(NewerModuleTest, ACopyFailingAtAnyStepKeepsWhatWasThereAndTheStartUpGoesOn) {
    const struct {
        const char* name;
        std::string old;  // "" for none
        std::string base;
        const char* message;
    } copies[] = {
        {"qvsvnew.so", "an older copy", readFile(QV_VERSION_1073_PATH), "ERROR Installing New Server Version ("},
        {"qvsv.so", "", readFile(QV_VERSION_1072_PATH), nullptr},
    };
    for (const auto& c : copies) {
        for (faults::Step step : {faults::OPEN, faults::SHORT_WRITE, faults::NO_SPACE, faults::CLOSE, faults::RENAME}) {
            SCOPED_TRACE(std::string(c.name) + " at " + faults::stepName(step));
            removeTree(qvHome());
            ASSERT_EQ(mkdir(qvHome().c_str(), 0755), 0);
            if (!c.old.empty()) writeFile(qvHome() + c.name, c.old);
            writeFile(base + "/qv/qvsv.so", c.base);
            engine.console.clear();
            faults::arm(step, (std::string("/qv/") + c.name).c_str());
            load();
            EXPECT_EQ(frame(), nullptr);
            EXPECT_GT(faults::fired(), 0) << "the fault was never reached";
            faults::disarm();
            EXPECT_EQ(engine.record()->restartPending, 0);
            if (c.message) {
                EXPECT_TRUE(engine.consoleHas(c.message + qvHome() + c.name + ")"));
            }
            if (c.old.empty())
                EXPECT_FALSE(fileExists(qvHome() + c.name));
            else
                EXPECT_EQ(readFile(qvHome() + c.name), c.old);
            EXPECT_EQ(faults::temporariesLeft(qvHome() + c.name), 0);
            EXPECT_TRUE(engine.consoleHas("Quorvane Server (v1.072 | A0 C0.000) Enabled"));
            unload();
        }
    }
}

}  // namespace
