// Small files rewritten in place: qvsv.dat and the screenshot pages and
// images, written often inside the frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/files.h"
#include "module_files.h"

namespace {

class Rewrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("qvrewrite");
        alarm(20);  // a wait on a pipe is a fault under test
    }
    void TearDown() override {
        alarm(0);
        removeTree(dir);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    ino_t inode(const std::string& path) const {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    bool rewrite(const std::string& path, const std::string& text) {
        return rewriteFile(path.c_str(), text.data(), text.size(), 0644);
    }
    std::string dir;
};

// The same file, whatever it held: a replacement by a new file would
// change its inode, which is the cost this avoids.
TEST_F(Rewrite, TheFileHoldsExactlyTheNewBytesAndStaysTheSameFile) {
    struct Case {
        const char* before;  // nullptr: no file yet
        std::string after;
    } cases[] = {
        {nullptr, "qv_sv_ssnext 2\r\nqv_sv_lognext 1\n\n"},
        {"qv_sv_ssnext 101\r\nqv_sv_lognext 12\n\n", "qv_sv_ssnext 2\r\nqv_sv_lognext 1\n\n"},
        {"<p> x\r\n", "<p> Screenshot was not returned by Client.\r\n"},
        {"some text", ""},
        {"", std::string("\0png\0", 5)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = at("file" + std::to_string(n++));
        if (c.before) writeFile(path, c.before);
        const ino_t was = inode(path);
        EXPECT_TRUE(rewrite(path, c.after)) << path;
        EXPECT_EQ(readFile(path), c.after) << path;
        if (c.before) {
            EXPECT_EQ(inode(path), was) << "replaced instead of rewritten: " << path;
        }
    }
    struct stat st;
    ASSERT_EQ(stat(at("file0").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(Rewrite, ALinkKeepsPointingAtTheFileItNamesAndNothingElseIsWritten) {
    ASSERT_EQ(mkdir(at("shared").c_str(), 0755), 0);
    writeFile(at("shared/qvsv.dat"), "old bytes, longer than the new");
    ASSERT_EQ(symlink("shared/qvsv.dat", at("qvsv.dat").c_str()), 0);
    EXPECT_TRUE(rewrite(at("qvsv.dat"), "new"));
    EXPECT_EQ(readFile(at("shared/qvsv.dat")), "new");
    struct stat st;
    ASSERT_EQ(lstat(at("qvsv.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // What is not a file is left as it is, and nothing waits for a pipe's reader.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("pipe", at("to-pipe").c_str()), 0);
    for (const char* name : {"pipe", "folder", "to-pipe"}) EXPECT_FALSE(rewrite(at(name), "x")) << name;
    ASSERT_EQ(lstat(at("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(rewrite(at("missing/qvsv.dat"), "x"));
    EXPECT_FALSE(rewriteFile(nullptr, "x", 1, 0644));
    EXPECT_FALSE(rewriteFile("", "x", 1, 0644));
}

}  // namespace
