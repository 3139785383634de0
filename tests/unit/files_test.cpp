/*
 * Runs the module's file helpers against real files, links, pipes and directories in a temporary
 * directory and checks what the disk holds afterwards. Plain opens must accept regular files and
 * links to them and refuse the rest without waiting. Atomic files write through a stream and
 * change the target only at the commit. The journal tests append a line, disturb the name, append
 * again and compare the contents, with a fixed clock so that the timestamps are predictable.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "file_faults.h"
#include "interpose.h"
#include "module_files.h"

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("qvfiles");
        // A hang here is the fault under test; fail instead of waiting.
        alarm(20);
    }
    // The alarm is cancelled first, since an expired one would end the whole test process,
    // including the tests that come after.
    void TearDown() override {
        alarm(0);
        removeTree(dir);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    // What may stand at a file's name instead of a file.
    void plant(const std::string& path, const std::string& kind) {
        // The ASSERT macros return from this helper only, so a failed plant marks the test as
        // failed but lets it run on.
        if (kind == "fifo") { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }
        if (kind == "directory") { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }
        if (kind == "link to a device") { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); }
        // The pipe is made beside the link under the suffix ".fifo", so the link leads to a real
        // pipe and does not dangle.
        if (kind == "link to a fifo") {
            ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0644), 0);
            ASSERT_EQ(symlink((path + ".fifo").c_str(), path.c_str()), 0);
        }
    }
    std::string dir;
};

// These strings must match the ones plant() compares. A misspelt kind would plant nothing, and the
// append and write modes would then create a regular file and open it.
const char* const kNotFiles[] = {"fifo", "directory", "link to a device", "link to a fifo"};

TEST_F(Files, OnlyRegularFilesOpenAndNoneOfTheOthersWaits) {
    for (const char* kind : kNotFiles) {
        // Both directions are tried because a plain open of a fifo for reading waits for a writer,
        // and one for writing waits for a reader. Each pair gets its own name, such as "fifo-rb",
        // so that no mode meets what an earlier one left.
        for (const char* mode : {"rb", "r", "ab", "a", "wb", "r+b"}) {
            std::string path = at(std::string(kind) + "-" + mode);
            plant(path, kind);
            errno = 0;
            FILE* f = openRegularFile(path.c_str(), mode);
            EXPECT_EQ(f, nullptr) << kind << " opened with " << mode;
            if (f) fclose(f);
        }
        std::string log = at(std::string(kind) + ".log");
        plant(log, kind);
        // Nothing is read back from this append: it passes by returning before the alarm goes off.
        // The buffered writer below meets the same object and must report 0 for its write.
        trLog(log.c_str(), "line");
        bfc appended("ab", "%s", log.c_str());
        EXPECT_EQ(appended.wrtf("x"), 0) << kind;
    }
}

TEST_F(Files, RegularFilesAndLinksToThemOpenInEveryMode) {
    writeFile(at("data"), "old text");
    ASSERT_EQ(symlink("data", at("link").c_str()), 0);
    FILE* f = openRegularFile(at("link").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The buffer starts zeroed and the read asks for 15 bytes at most, so the 8 bytes of "old
    // text" stay terminated for the string comparison.
    char buf[16] = {0};
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 8u);
    EXPECT_STREQ(buf, "old text");
    fclose(f);

    f = openRegularFile(at("data").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    fputs(" more", f);
    fclose(f);
    EXPECT_EQ(readFile(at("data")), "old text more");

    // Opening with "wb" must also cut the file: without that, the three new bytes would be
    // followed by the rest of "old text more".
    f = openRegularFile(at("data").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(readFile(at("data")), "new");

    f = openRegularFile(at("fresh").c_str(), "ab");
    ASSERT_NE(f, nullptr) << "append creates";
    fclose(f);
    EXPECT_TRUE(fileExists(at("fresh")));
    // Unlike appending, reading creates nothing, so a missing name and an empty one both give
    // nullptr.
    EXPECT_EQ(openRegularFile(at("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(openRegularFile("", "rb"), nullptr);
}

TEST_F(Files, AnAtomicFileReplacesTheTargetOfALinkAndKeepsTheLink) {
    ASSERT_EQ(mkdir(at("shared").c_str(), 0755), 0);
    writeFile(at("shared/server.cfg"), "old");
    ASSERT_EQ(symlink("shared/server.cfg", at("qvsv.cfg").c_str()), 0);
    {
        // The inner scope destroys the object before the link and its target are examined, so the
        // checks see the final state, cleanup included.
        AtomicFile file(at("qvsv.cfg").c_str(), 0600);
        ASSERT_NE(file.stream(), nullptr);
        fputs("new", file.stream());
        EXPECT_EQ(readFile(at("shared/server.cfg")), "old") << "nothing changes before the commit";
        EXPECT_TRUE(file.commit());
    }
    struct stat st;
    ASSERT_EQ(lstat(at("qvsv.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(at("shared/server.cfg")), "new");
    ASSERT_EQ(stat(at("shared/server.cfg").c_str(), &st), 0);
    // The mode given to the constructor must end up on the link's target, not just on an
    // intermediate file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link to something that is not a file replaces nothing.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("pipe", at("to-pipe").c_str()), 0);
    AtomicFile toPipe(at("to-pipe").c_str(), 0644);
    EXPECT_EQ(toPipe.stream(), nullptr);
    // Committing after a failed open is allowed and reports false, so a caller may test the
    // commit's result alone.
    EXPECT_FALSE(toPipe.commit());
    ASSERT_EQ(lstat(at("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A link to a name not yet there creates it.
    ASSERT_EQ(symlink("shared/later.cfg", at("later").c_str()), 0);
    // The link's text is relative, so it is resolved from the directory that holds the link, and
    // the new file must appear inside "shared".
    AtomicFile later(at("later").c_str(), 0644);
    ASSERT_NE(later.stream(), nullptr);
    fputs("made", later.stream());
    EXPECT_TRUE(later.commit());
    EXPECT_EQ(readFile(at("shared/later.cfg")), "made");
}

TEST_F(Files, AnAtomicFileLeftUncommittedLeavesNoTrace) {
    writeFile(at("qvsv.dat"), "kept");
    {
        AtomicFile file(at("qvsv.dat").c_str(), 0644);
        ASSERT_NE(file.stream(), nullptr);
        fputs("lost", file.stream());
    }
    EXPECT_EQ(readFile(at("qvsv.dat")), "kept");
    // The -A option also counts names with a leading dot, so a hidden temporary file would raise
    // the count above the one entry for qvsv.dat. The looping link is made only afterwards because
    // it would count too.
    EXPECT_EQ(system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0) << "no temporary file remains";

    // A link that names itself can never be resolved. The constructor has to give up on it,
    // leaving no stream and nothing to commit.
    ASSERT_EQ(symlink("loop", at("loop").c_str()), 0);
    AtomicFile looped(at("loop").c_str(), 0644);
    EXPECT_EQ(looped.stream(), nullptr);
    EXPECT_FALSE(looped.commit());
}

// What may become of a journal's name between two of the module's appends:
// each next line goes to the file the name leads to then, and starts a line
// of its own; a file moved away keeps what it had.
TEST_F(Files, AnAppendGoesWhereTheNameLeadsNowOnALineOfItsOwn) {
    // With the clock fixed at noon, both lines carry the same stamp, written month first: June 1
    // becomes 06.01.2026.
    testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
    const std::string first = "[06.01.2026 12:00:00] first\r\n";
    const std::string second = "[06.01.2026 12:00:00] second\r\n";
    const struct {
        const char* what;
        std::function<void(const std::string& log)> between;
        std::string after;  // what the name holds after the second append
        std::string moved;  // what "moved.log" holds then
    } cases[] = {
        {"nothing", [](const std::string&) {}, first + second, ""},
        {"moved away", [this](const std::string& log) { ASSERT_EQ(rename(log.c_str(), at("moved.log").c_str()), 0); },
         second, first},
        {"removed", [](const std::string& log) { ASSERT_EQ(unlink(log.c_str()), 0); }, second, ""},
        {"replaced by another file",
         [this](const std::string& log) {
             writeFile(at("other"), "other\r\n");
             ASSERT_EQ(rename(at("other").c_str(), log.c_str()), 0);
         },
         "other\r\n" + second, ""},
        {"given a torn line by another writer",
         [](const std::string& log) {
             // The fragment has no line end. As the expected content is just the first and second
             // lines, the next append must remove the fragment, not merely start a new line after
             // it.
             FILE* f = fopen(log.c_str(), "ab");
             ASSERT_NE(f, nullptr);
             fputs("[06.01.2026 11:59:59] tor", f);
             fclose(f);
         },
         first + second, ""},
        {"replaced by a fifo",
         [this](const std::string& log) {
             ASSERT_EQ(unlink(log.c_str()), 0);
             plant(log, "fifo");
         },
         "", ""},
        // The open's refusal stands in for the access check, which the root
        // running these tests never meets.
        {"made read-only",
         [](const std::string& log) {
             ASSERT_EQ(chmod(log.c_str(), 0444), 0);
             faults::arm(faults::OPEN, log.c_str());
         },
         first, ""},
        {"given to another owner",
         [](const std::string& log) {
             ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
             faults::arm(faults::OPEN, log.c_str());
         },
         first, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new journal name per case keeps state held for an earlier name out of this one. The
        // name "moved.log" is shared, so it is removed before each case.
        std::string log = at("journal" + std::to_string(++n) + ".log");
        unlink(at("moved.log").c_str());
        trLog(log.c_str(), "first");
        c.between(log);
        trLog(log.c_str(), "second");
        faults::disarm();
        struct stat st;
        // The link status is checked before reading because the name may now be a fifo, and
        // reading that would wait. Such a case must expect empty content.
        if (lstat(log.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            EXPECT_EQ(readFile(log), c.after);
        else
            EXPECT_TRUE(c.after.empty());
        EXPECT_EQ(readFile(at("moved.log")), c.moved);
    }
    testctl::clearClock();
}

}  // namespace
