// The server-side plug-ins through the entry points of a loaded module: the
// versions they report reach the banner, and a plug-in that is missing is
// reported once while the frames go on.
#include <dlfcn.h>
#include <sys/stat.h>

#include "module_fixture.h"

#ifndef QV_STANDIN_DIR
#error "QV_STANDIN_DIR names the folder of the built plug-in stand-ins"
#endif

namespace {

class Plugins : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        mkdir(qvHome().c_str(), 0755);
    }
    void TearDown() override {
        unload();
        // The module never closes the plug-ins; the game's record keeps them.
        stQvSv* game = engine.record();
        game->agentEntry = nullptr;
        for (void** h : {&game->clientSupportHandle, &game->agentHandle}) {
            if (*h) dlclose(*h);
            *h = nullptr;
        }
        ModuleTest::TearDown();
    }
    void place(const std::string& name, const std::string& standin) {
        writeFile(qvHome() + name, readFile(std::string(QV_STANDIN_DIR) + "/" + standin));
    }
};

TEST_F(Plugins, VersionsLearntAtStartUpReachTheBanner) {
    place("qvcls.so", "qvcls_1010.so");
    place("qvags.so", "qvags_1010.so");
    load();
    frame();  // the start-up
    EXPECT_EQ(engine.consoleCount("Quorvane Server (v1.072 | A1010 C1.008) Enabled"), 1);
    EXPECT_EQ(engine.consoleCount("CRITICAL ERROR: Cannot Load " + qvHome() + "qvcls.so"), 0);
    engine.clearRecords();
    command("qv_sv_Ver");
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_EQ(engine.consoleCount("Quorvane Server (v1.072 | A1010 C1.008) Enabled"), 1);
}

TEST_F(Plugins, MissingPluginsAreReportedOnceWhileTheFramesGoOn) {
    load();
    frame();
    const std::string client = "CRITICAL ERROR: Cannot Load " + qvHome() + "qvcls.so";
    const std::string agent = "CRITICAL ERROR: Cannot Load " + qvHome() + "qvags.so";
    EXPECT_EQ(engine.consoleCount("Quorvane Server (v1.072 | A0 C0.000) Enabled"), 1);
    for (int i = 0; i < 300; ++i) {
        frame();
        testctl::advanceMs(100);
    }
    EXPECT_EQ(engine.consoleCount(client), 1);
    EXPECT_EQ(engine.consoleCount(agent), 1);

    // Delivered later, the agent is picked up at the next try.
    place("qvagsnew.so", "qvags_standin.so");
    for (int i = 0; i < 120; ++i) {
        frame();
        testctl::advanceMs(100);
    }
    engine.clearRecords();
    command("qv_sv_Ver");
    for (int i = 0; i < 2; ++i) frame();
    // 1300: the version the stand-in agent reports.
    EXPECT_EQ(engine.consoleCount("Quorvane Server (v1.072 | A1300 C0.000) Enabled"), 1);
    EXPECT_EQ(engine.consoleCount(client), 0);
}

}  // namespace
