// Small files rewritten in place: qvsv.dat and the screenshot pages and
// images, written often inside the frame; qvsv.dat on a descriptor kept
// open between its rewrites, which must keep the same contract.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "base/files.h"
#include "file_faults.h"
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
        faults::disarm();
        closeKeptJournals();
        removeTree(dir);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    ino_t inode(const std::string& path) const {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    bool rewrite(const char* path, const std::string& text) {
        if (kept) return rewriteKeptFile(path, text.data(), text.size());
        return rewriteFile(path, text.data(), text.size(), 0644);
    }
    bool rewrite(const std::string& path, const std::string& text) { return rewrite(path.c_str(), text); }
    std::string dir;
    bool kept = false;
};

// The rewrite opened each time and the one kept open keep one contract.
class EitherRewrite : public Rewrite, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Rewrite::SetUp();
        kept = GetParam();
    }
};
INSTANTIATE_TEST_SUITE_P(Writers, EitherRewrite, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "KeptOpen" : "OpenedEachTime"; });

// The same file, whatever it held: a replacement by a new file would
// change its inode, which is the cost this avoids.
TEST_P(EitherRewrite, TheFileHoldsExactlyTheNewBytesAndStaysTheSameFile) {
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

TEST_P(EitherRewrite, ALinkKeepsPointingAtTheFileItNamesAndNothingElseIsWritten) {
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
    EXPECT_FALSE(rewrite(nullptr, "x"));
    EXPECT_FALSE(rewrite("", "x"));
}

// What may become of a kept file's name between two rewrites: the second
// goes to the file the name leads to then; a file moved away keeps the
// first; one that failed its write is opened afresh for the next.
TEST_F(Rewrite, AKeptFileIsWrittenWhereTheNameLeadsNow) {
    kept = true;
    const std::string first = "qv_sv_ssnext 100\r\nqv_sv_lognext 7\n\n";
    const std::string second = "qv_sv_ssnext 5\r\nqv_sv_lognext 7\n\n";
    const struct {
        const char* what;
        std::function<void(const std::string& file)> between;
        bool written;       // the second rewrite succeeds
        std::string after;  // what the name holds after the second rewrite
        std::string moved;  // what "moved" holds then
    } cases[] = {
        {"nothing", [](const std::string&) {}, true, second, ""},
        {"moved away", [this](const std::string& f) { ASSERT_EQ(rename(f.c_str(), at("moved").c_str()), 0); }, true,
         second, first},
        {"removed", [](const std::string& f) { ASSERT_EQ(unlink(f.c_str()), 0); }, true, second, ""},
        {"replaced by another file",
         [this](const std::string& f) {
             writeFile(at("other"), "other, and longer than the rest");
             ASSERT_EQ(rename(at("other").c_str(), f.c_str()), 0);
         },
         true, second, ""},
        {"replaced by a fifo",
         [](const std::string& f) {
             ASSERT_EQ(unlink(f.c_str()), 0);
             ASSERT_EQ(mkfifo(f.c_str(), 0644), 0);
         },
         false, "", ""},
        // The open's refusal stands in for the access check, which the root
        // running these tests never meets.
        {"made read-only",
         [](const std::string& f) {
             ASSERT_EQ(chmod(f.c_str(), 0444), 0);
             faults::arm(faults::OPEN, f.c_str());
         },
         false, first, ""},
        {"full when written", [](const std::string& f) { faults::arm(faults::NO_SPACE, f.c_str()); }, false, first,
         ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = at("qvsv" + std::to_string(++n) + ".dat");
        unlink(at("moved").c_str());
        ASSERT_TRUE(rewrite(file, first));
        c.between(file);
        EXPECT_EQ(rewrite(file, second), c.written);
        faults::disarm();
        struct stat st = {};
        if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            EXPECT_EQ(readFile(file), c.after);
        else
            EXPECT_TRUE(c.after.empty());
        EXPECT_EQ(readFile(at("moved")), c.moved);
        // Well again, the next rewrite reaches the name.
        if (S_ISREG(st.st_mode)) {
            chmod(file.c_str(), 0644);
            EXPECT_TRUE(rewrite(file, second));
            EXPECT_EQ(readFile(file), second);
        }
    }
}

}  // namespace
