/*
 * Plants a pipe, a directory or a link to a device at each name in a list, then starts the module
 * over them and checks that it carries on. The single test runs once for each kind, which plant()
 * takes from the test parameter. The folders have to exist before anything is planted, and
 * planting comes before start(), so that start-up itself meets the special files.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "command_test.h"

namespace {

const char kDevice[] = "/dev/null";
const char kGuid[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// Every file the module reads or appends to, with something else planted at
// its name: the server must go on as if the file could not be opened.
class SpecialFiles : public CommandTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        testctl::setResolver([](const std::string&) { return std::string(); });
        // A hang is the fault under test; fail instead of waiting.
        alarm(30);
    }
    void TearDown() override {
        // Cancels the pending SIGALRM, which would otherwise end the process during a later test.
        alarm(0);
        CommandTest::TearDown();
    }
    // A failed assertion returns from this helper only, so the test goes on with the next name.
    void plant(const std::string& name) {
        std::string path = qvHome() + name;
        std::string kind = GetParam();
        if (kind == "fifo") { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }
        if (kind == "directory") { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }
        if (kind == "link to a device") { ASSERT_EQ(symlink(kDevice, path.c_str()), 0) << path; }
    }
};

TEST_P(SpecialFiles, NeitherStartUpNorBansNorLogsWaitOnThem) {
    // The empty name makes the home folder itself and has to come first, as mkdir creates one
    // level only.
    for (const char* d : {"", "svlogs", "svss"}) ASSERT_EQ(mkdir((qvHome() + d).c_str(), 0755), 0);
    for (const char* name : {"qvpower.dat", "qvrcon.dat", "qvsvmaps.cfg", "qvsvi.db", "qvsv.dat", "qvsv.cfg",
                             "qvsvuser.cfg", "qvbans.dat", "svlogs/00000001.log", "svss/qvsvss.htm"})
        plant(name);
    // Slot 0 here is player 1 in the ban command below.
    engine.connect(0, {"Alpha", kGuid, "10.0.0.1:27960", ""});
    start();
    EXPECT_EQ(replyLine("qv_sv_Ver"), "Quorvane Server (v1.072 | A0 C0.000) Enabled");
    EXPECT_EQ(reply("qv_sv_Ban 1 wall hack").back(), "Kick/Ban Command Issued (wall hack) for (1) Alpha");
    reply("QV_SV_NEWLOG");
    EXPECT_EQ(engine.record()->admissionCallback(kGuid), -1) << "the ban holds without its journal";
    struct stat device;
    ASSERT_EQ(stat(kDevice, &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode)) << "the device a link names is left alone";
    struct stat st;
    // stat follows a link, so this sees the device for a link and the planted object itself for a
    // pipe or directory.
    ASSERT_EQ(stat((qvHome() + "qvsv.dat").c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "qvsv.dat is not replaced through a link or over a pipe";
    EXPECT_TRUE(engine.consoleHas("File Write/Creation Error (qvsv.dat)"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFiles, ::testing::Values("fifo", "directory", "link to a device"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names cannot contain spaces, so "link to a device" becomes
                             // "linktoadevice".
                             std::string name;
                             for (const char* p = info.param; *p; ++p)
                                 if (*p != ' ') name += *p;
                             return name;
                         });

}  // namespace
