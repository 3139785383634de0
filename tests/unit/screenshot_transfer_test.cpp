// Screenshots coming back through the message dispatch: announces, chunks,
// the answers about gaps and strays, the files and the screenshot command.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "admin/screenshots.h"
#include "base/digest.h"
#include "supervision/child_processes.h"
#include "client_messages_fixture.h"
#include "file_faults.h"

namespace {

using Lines = std::vector<std::string>;

class ScreenshotTransfer : public ClientMessageTest {
protected:
    void SetUp() override {
        ClientMessageTest::SetUp();
        clearTable();
        mkdir((home + "/svss").c_str(), 0755);
        sv.qv_sv_SsFloor = 1;
        sv.qv_sv_SsCeiling = 999999;
        sv.qv_sv_SsNext = 7;
        player(0).state = SLOT_OK;
        trf(sv.slots[0].name, sizeof sv.slots[0].name, "%s", "Ann");
    }
    void TearDown() override {
        clearTable();
        ClientMessageTest::TearDown();
    }
    // The command started for a complete image, with a descriptor of the
    // game's open that it must not inherit.
    void commandGetsImageAndStandardDescriptorsOnly() {
        const std::string helper = home + "/sscmd";
        writeFile(helper + ".bin", readFile(QV_STANDIN_DIR "/qvsscmd"));
        chmod((helper + ".bin").c_str(), 0755);
        trf(sv.qv_sv_SsCmd, sizeof sv.qv_sv_SsCmd, "%s", (helper + ".bin").c_str());
        const int open = ::open("/dev/null", O_RDONLY);  // not close-on-exec
        ASSERT_GT(open, 2);
        // A child of the game's own that the module must leave alone; killed
        // however the test ends, so that a failure leaves no process behind.
        struct OwnChild {
            pid_t pid = fork();
            ~OwnChild() {
                if (pid <= 0) return;
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        } own;
        if (own.pid == 0) {
            pause();
            _exit(0);
        }
        ASSERT_GT(own.pid, 0);
        requested(0);
        const std::string bytes = image(10);
        message(0, "G10 " + md5Of(bytes) + " qv000007.png");
        chunks(0, bytes, {0});
        const std::string ran = home + "/svss/qv000007.png.ran";
        for (int i = 0; i < 200 && readFile(ran).find('\n') == std::string::npos; ++i) usleep(10000);
        EXPECT_EQ(readFile(ran), home + "/svss/qv000007.png\nfds 0 1 2\n");
        ::close(open);
        // The chores of the last chunk may already have collected a quick command.
        EXPECT_LE(sv.childCount, 1);
        for (int i = 0; i < 200 && sv.childCount; ++i) {
            usleep(10000);
            reapChildren();
        }
        EXPECT_EQ(sv.childCount, 0) << "the command is collected";
        int status = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), 0) << "no child is left uncollected, and the game's own is untouched";
    }
    // The next case of a table: a fresh state and folder, the serial window,
    // and the first player to ask, whose next serial is 7.
    void freshCase(int floor, int ceiling) {
        restart();
        clearTable();
        removeTree(home + "/svss");
        mkdir((home + "/svss").c_str(), 0755);
        sv.qv_sv_SsFloor = floor;
        sv.qv_sv_SsCeiling = ceiling;
        sv.qv_sv_SsNext = 7;
        player(0);
    }
    static void clearTable() {
        for (auto& e : ssTransfers) {
            free(e.image);
            memset(&e, 0, sizeof e);
            e.lastChunk = -1;
        }
    }
    static std::string image(int size) {
        std::string b;
        for (int i = 0; i < size; ++i) b += (char)(i * 31 + i / 977);
        return b;
    }
    static std::string md5Of(const std::string& b) {
        char hex[33];
        md5Hex(b.data(), b.size(), hex);
        return hex;
    }
    static std::string chunk(int n, int id, const std::string& data) {
        return std::string(1, 'H') + (char)((n >> 8) & 0xFF) + (char)(n & 0xFF) + (char)id + data;
    }
    void chunks(int slot, const std::string& bytes, std::vector<int> numbers, int id = 'q') {
        for (int n : numbers) message(slot, chunk(n, id, bytes.substr(std::min<size_t>(bytes.size(), n * 1024u), 1024)));
    }
    std::string file(const std::string& name) const { return readFile(home + "/svss/" + name); }
    bool exists(const std::string& name) const { return access((home + "/svss/" + name).c_str(), F_OK) == 0; }
    ino_t inode(const std::string& name) const {
        struct stat st;
        return stat((home + "/svss/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    int requested(int slot) {
        int serial = requestScreenshot(game, slot);
        textsTo(slot);
        return serial;
    }
};

TEST_F(ScreenshotTransfer, AnImageInThreeChunksLandsBesideItsPageAndTheRequestIsAnswered) {
    ASSERT_EQ(requested(0), 7);
    // The page is written over in place each time, not made anew: cheaper
    // in the frame, and each shorter text leaves nothing of the last.
    const ino_t page = inode("qv000007.htm");
    ASSERT_NE(page, 0u);
    const std::string bytes = image(2100);
    message(0, "G2100 " + md5Of(bytes) + " C:/shots/qv000007.PNG");
    EXPECT_EQ(file("qv000007.htm"), "<p> Screenshot transfer was incomplete.\r\n");
    EXPECT_EQ(inode("qv000007.htm"), page);
    chunks(0, bytes, {0, 1}, 'C');
    EXPECT_EQ(file("qv000007.htm"), "<p> Screenshot transfer was incomplete.\r\n");
    chunks(0, bytes, {2}, 'C');
    EXPECT_EQ(file("qv000007.PNG"), bytes);
    EXPECT_EQ(file("qv000007.htm"), "<p> <img src=qv000007.PNG>\r\n");
    EXPECT_EQ(inode("qv000007.htm"), page);
    EXPECT_TRUE(engine.consoleHas("Screenshot " + home + "/svss/qv000007.PNG successfully received from 1 Ann (MD5=" +
                                  md5Of(bytes) + ")"));
    EXPECT_TRUE(textsTo(0).empty());

    // Serial 7 is answered: its page cannot be written again.
    message(0, "G2100 " + md5Of(bytes) + " qv000007.png");
    chunks(0, bytes, {0});
    EXPECT_EQ(textsTo(0), Lines{withNul("OPNGq-1")});
    EXPECT_FALSE(exists("qv000007.png"));
}

// The image's write failing at each step, over an older image of that name
// and where there is none: an open that fails leaves the name as it was, a
// write that fails leaves nothing there; no temporary is left, the page
// keeps saying the transfer was incomplete and nothing claims it was received.
TEST_F(ScreenshotTransfer, AnImageThatCannotBeWrittenIsNotReportedReceived) {
    const std::string bytes = image(1500);
    int serial = 7, slot = 0;
    for (bool older : {true, false}) {
        for (faults::Step step : {faults::OPEN, faults::SHORT_WRITE, faults::NO_SPACE}) {
            SCOPED_TRACE(std::string(faults::stepName(step)) + (older ? ", over an older image" : ", a new name"));
            char name[16];
            snprintf(name, sizeof name, "qv%06d", serial);
            const std::string png = std::string(name) + ".PNG";
            // A player of his own each time: the rate limits hold one back.
            player(slot).state = SLOT_OK;
            sv.qv_sv_SsNext = serial;
            if (older) writeFile(home + "/svss/" + png, "an older image");
            ASSERT_EQ(requested(slot), serial++);
            message(slot, "G1500 " + md5Of(bytes) + " " + png);
            engine.console.clear();
            faults::arm(step, png.c_str());
            chunks(slot, bytes, {0, 1});
            EXPECT_GT(faults::fired(), 0) << "the fault was never reached";
            faults::disarm();
            EXPECT_EQ(engine.console, Lines{"File Write/Creation Error (" + home + "/svss/" + png + ")"});
            if (older && step == faults::OPEN)
                EXPECT_EQ(file(png), "an older image");
            else
                EXPECT_FALSE(exists(png));
            EXPECT_EQ(faults::temporariesLeft(home + "/svss/" + png), 0);
            EXPECT_EQ(file(std::string(name) + ".htm"), "<p> Screenshot transfer was incomplete.\r\n");
            textsTo(slot++);
        }
    }
}

// The game killed while an image is written over an older one of its name:
// what the next start shows never links the half-written image, whether
// its announce came in that frame or an earlier one, under the request's
// name or one of the player's own.
TEST_F(ScreenshotTransfer, AGameKilledInTheImagesWriteLeavesNoPageShowingIt) {
    const std::string older = image(1500), newer(2501, 'n');
    struct Case {
        const char* what;
        const char* name;  // the older image's as well
        bool sameFrame;
    };
    const Case cases[] = {
        {"a name of the player's own, announced in that frame", "shot0042.png", true},
        {"a name of the player's own, announced before", "shot0042.png", false},
        {"the request's name, serials wrapped, announced in that frame", "qv000007.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase(7, 7);
        const std::string htm = std::string(c.name).substr(0, 8) + ".htm";
        requested(0);
        message(0, "G1500 " + md5Of(older) + " " + c.name);
        chunks(0, older, {0, 1}, c.name[0]);
        ASSERT_EQ(file(htm), "<p> <img src=" + std::string(c.name) + ">\r\n");

        testctl::advanceMs(30000);
        ASSERT_EQ(requested(0), 7);
        const std::string announce = "G2501 " + md5Of(newer) + " " + c.name;
        if (!c.sameFrame) message(0, announce);
        const pid_t child = fork();
        if (child == 0) {
            faults::arm(faults::KILLED, c.name);
            if (c.sameFrame) messageInFrame(0, announce);
            for (int n : {0, 1, 2}) messageInFrame(0, chunk(n, c.name[0], newer.substr(n * 1024u, 1024)));
            frameEnds();
            _exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the image's write was reached";
        ASSERT_TRUE(file(c.name) != older && file(c.name) != newer) << "killed half-way";
        EXPECT_EQ(file(htm).find("<img"), std::string::npos) << file(htm);
    }
}

// An operator's link at the image's name: its target takes the image whole,
// or keeps its older one and the link stays; no cut image is left outside
// the folder with nothing pointing at it.
TEST_F(ScreenshotTransfer, AnImageNamedByALinkReplacesItsTargetWholeOrNotAtAll) {
    const std::string older = image(1500), newer(2500, 'n');
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the write fails" : "the write succeeds");
        freshCase(7, 7);
        const std::string target = home + "/kept/qv000007.png";
        mkdir((home + "/kept").c_str(), 0755);
        writeFile(target, older);
        ASSERT_EQ(symlink(target.c_str(), (home + "/svss/qv000007.png").c_str()), 0);
        requested(0);
        message(0, "G2500 " + md5Of(newer) + " qv000007.png");
        if (fails) faults::arm(faults::SHORT_WRITE, "qv000007.png");
        chunks(0, newer, {0, 1, 2});
        faults::disarm();
        struct stat st;
        ASSERT_EQ(lstat((home + "/svss/qv000007.png").c_str(), &st), 0) << "the link stays";
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_TRUE(readFile(target) == (fails ? older : newer));
        EXPECT_EQ(file("qv000007.htm"),
                  fails ? "<p> Screenshot transfer was incomplete.\r\n" : "<p> <img src=qv000007.png>\r\n");
    }
}

TEST_F(ScreenshotTransfer, AGapIsAskedForOnceInThreeSecondsAndStraysDrawMinusOneOnceInAll) {
    requested(0);
    const std::string bytes = image(5000);
    message(0, "G5000 " + md5Of(bytes) + " qv000007.png");
    chunks(0, bytes, {0, 1, 3});
    EXPECT_EQ(textsTo(0), Lines{withNul("OPNGq2")});
    chunks(0, bytes, {4});
    EXPECT_TRUE(textsTo(0).empty()) << "within 3 s of the last answer";
    testctl::advanceMs(3001);
    chunks(0, bytes, {4});
    EXPECT_EQ(textsTo(0), Lines{withNul("OPNGq2")});
    chunks(0, bytes, {2, 1, -1, -32768, 3, 4});
    EXPECT_EQ(file("qv000007.png"), bytes);

    player(5).state = SLOT_OK;
    testctl::advanceMs(3001);
    chunks(0, bytes, {9}, 'z');
    chunks(5, bytes, {0}, 'q');
    EXPECT_EQ(textsTo(0), Lines{withNul("OPNGz-1")});
    EXPECT_TRUE(textsTo(5).empty()) << "one stray answer in 3 s for all players";
    message(0, "H\x01");
    EXPECT_TRUE(textsTo(0).empty());
}

TEST_F(ScreenshotTransfer, ALowerCaseDigestCompletesAsCorrupted) {
    requested(0);
    const std::string bytes = image(1025);
    std::string digest = md5Of(bytes);
    for (auto& c : digest) c = (char)tolower((unsigned char)c);
    message(0, "G1025 " + digest + " qv000007.png");
    chunks(0, bytes, {0, 1});
    EXPECT_FALSE(exists("qv000007.png"));
    EXPECT_EQ(file("qv000007.htm"), "<p> Screenshot transfer was corrupted.\r\n");
    EXPECT_TRUE(engine.consoleHas("CORRUPT Screenshot " + home + "/svss/qv000007.png received from 1 Ann"));
}

// A transfer announced and ended within one frame leaves the page its end
// writes, whatever the order of the page writes inside the frame; one that
// goes on past the frame says it is incomplete.
TEST_F(ScreenshotTransfer, AnImageSentWithinTheFrameOfItsAnnounceLeavesThePageOfItsEnd) {
    const std::string bytes = image(1500);
    const std::string corrupt = std::string(32, 'A');
    struct Case {
        const char* what;
        bool intact;
        bool imageFails;
        std::vector<int> chunks;
        std::string page;  // with %s for the image's name
    };
    const Case cases[] = {
        {"received", true, false, {0, 1}, "<p> <img src=%s>\r\n"},
        {"corrupted", false, false, {0, 1}, "<p> Screenshot transfer was corrupted.\r\n"},
        {"image not written", true, true, {0, 1}, "<p> Screenshot transfer was incomplete.\r\n"},
        {"not finished", true, false, {0}, "<p> Screenshot transfer was incomplete.\r\n"},
    };
    int serial = 7, slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char png[24], htm[24];
        snprintf(png, sizeof png, "qv%06d.png", serial);
        snprintf(htm, sizeof htm, "qv%06d.htm", serial);
        player(slot).state = SLOT_OK;
        sv.qv_sv_SsNext = serial;
        ASSERT_EQ(requested(slot), serial++);
        if (c.imageFails) faults::arm(faults::OPEN, png);
        messageInFrame(slot, "G1500 " + (c.intact ? md5Of(bytes) : corrupt) + " " + png);
        for (int n : c.chunks) messageInFrame(slot, chunk(n, 'q', bytes.substr(n * 1024u, 1024)));
        frameEnds();
        faults::disarm();
        char page[64];
        snprintf(page, sizeof page, c.page.c_str(), png);
        EXPECT_EQ(file(htm), page);
        textsTo(slot++);
    }

    // A new announce from the player in the same frame ends his last transfer.
    player(slot).state = SLOT_OK;
    sv.qv_sv_SsNext = 20;
    ASSERT_EQ(requested(slot), 20);
    testctl::advanceMs(30000);
    ASSERT_EQ(requested(slot), 21);
    messageInFrame(slot, "G1500 " + md5Of(bytes) + " qv000020.png");
    messageInFrame(slot, chunk(0, 'q', bytes.substr(0, 1024)));
    messageInFrame(slot, "G1500 " + md5Of(bytes) + " qv000021.png");
    for (int n : {0, 1}) messageInFrame(slot, chunk(n, 'q', bytes.substr(n * 1024u, 1024)));
    frameEnds();
    EXPECT_EQ(file("qv000020.htm"), "<p> Screenshot transfer was incomplete.\r\n");
    EXPECT_EQ(file("qv000021.htm"), "<p> <img src=qv000021.png>\r\n");

    // Two players announce in one frame; the first one's image completes.
    const int other = slot + 1;
    player(other).state = SLOT_OK;
    testctl::advanceMs(30000);
    ASSERT_EQ(requested(slot), 22);
    ASSERT_EQ(requested(other), 23);
    messageInFrame(slot, "G1500 " + md5Of(bytes) + " qv000022.png");
    messageInFrame(other, "G1500 " + md5Of(bytes) + " qv000023.png");
    for (int n : {0, 1}) messageInFrame(slot, chunk(n, 'q', bytes.substr(n * 1024u, 1024)));
    messageInFrame(other, chunk(0, 'q', bytes.substr(0, 1024)));
    frameEnds();
    EXPECT_EQ(file("qv000022.htm"), "<p> <img src=qv000022.png>\r\n");
    EXPECT_EQ(file("qv000023.htm"), "<p> Screenshot transfer was incomplete.\r\n");
}

TEST_F(ScreenshotTransfer, RefusedAnnouncesTouchNoFile) {
    const std::string bytes = image(100);
    const std::string md5 = md5Of(bytes);
    struct Case {
        const char* what;
        std::string text;
        bool request;
    } cases[] = {
        {"no request outstanding", "G100 " + md5 + " qv000007.png", false},
        {"not a png", "G100 " + md5 + " shot.jpg", true},
        {"the index", "G100 " + md5 + " qvsvss.png", true},
        {"a hidden name", "G100 " + md5 + " x/.qvsvss.png", true},
        {"markup in the name", "G100 " + md5 + " <b>x.png", true},
        {"another serial", "G100 " + md5 + " qv000123.png", true},
        {"size zero", "Gabc " + md5 + " qv000007.png", true},
        {"more than chunk numbers carry", "G33554433 " + md5 + " qv000007.png", true},
        {"short digest", "G100 ABC qv000007.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase(1, 999999);
        if (c.request) {
            requested(0);
            unlink((home + "/svss/qv000007.htm").c_str());
        }
        message(0, c.text);
        chunks(0, bytes, {0}, c.text.back() == 'g' && c.text.find(" x/") == std::string::npos
                                  ? c.text[c.text.rfind(' ') + 1]
                                  : '.');
        EXPECT_EQ(textsTo(0).size(), 1u) << "the chunk is a stray";
        EXPECT_FALSE(exists("qv000007.htm"));
        EXPECT_FALSE(exists("qvsvss.htm") && file("qvsvss.htm").find("img") != std::string::npos);
        EXPECT_FALSE(exists("qv000123.htm"));
    }
}

TEST_F(ScreenshotTransfer, AnIdleTransferIsReclaimedAndANewImageEndsTheSlotsLastOne) {
    requested(0);
    const std::string bytes = image(3000);
    message(0, "G3000 " + md5Of(bytes) + " qv000007.png");
    chunks(0, bytes, {0});
    testctl::advanceMs(30000);
    ASSERT_EQ(requested(0), 8);
    message(0, "G3000 " + md5Of(bytes) + " qv000008.png");
    int receivingEntries = 0;
    for (const auto& e : ssTransfers) receivingEntries += e.image != nullptr;
    EXPECT_EQ(receivingEntries, 1) << "the slot's first image ends";

    player(3).state = SLOT_OK;
    ASSERT_EQ(requested(3), 9);
    message(3, "G3000 " + md5Of(bytes) + " qv000009.png");
    testctl::advanceMs(125000);
    player(5).state = SLOT_OK;
    ASSERT_EQ(requested(5), 10);
    message(5, "G3000 " + md5Of(bytes) + " qv000010.png");
    EXPECT_TRUE(engine.consoleHas("Screenshot " + home + "/svss/qv000009.png TIMED OUT after 125 seconds (slot=4)"));
    chunks(5, bytes, {0, 1, 2});
    EXPECT_EQ(file("qv000010.png"), bytes);
    EXPECT_EQ(file("qv000009.htm"), "<p> Screenshot transfer was incomplete.\r\n");
}

TEST_F(ScreenshotTransfer, BytesNoChunkBroughtAreZeroAndFailTheAnnouncedDigest) {
    // A freed block of the same size, full of old bytes, is what a new one
    // would otherwise be carved from.
    free(memset(malloc(1024), 0xAB, 1024));
    const std::string bytes = image(1024);
    std::string gapped = bytes.substr(0, 1000) + std::string(24, '\0');
    requested(0);
    message(0, "G1024 " + md5Of(bytes) + " qv000007.png");
    message(0, chunk(0, 'q', bytes.substr(0, 1000)));
    message(0, chunk(1, 'q', std::string(5000, 'x')));
    EXPECT_EQ(file("qv000007.htm"), "<p> Screenshot transfer was corrupted.\r\n") << "24 bytes never came";
    for (const auto& e : ssTransfers) EXPECT_EQ(e.image, nullptr);

    // Announced over zeros in the gap, the image lands with exactly those.
    player(1).state = SLOT_OK;  // the rate limits hold the first player back
    free(memset(malloc(1024), 0xAB, 1024));
    ASSERT_EQ(requested(1), 8);
    message(1, "G1024 " + md5Of(gapped) + " qv000008.png");
    message(1, chunk(0, 'q', bytes.substr(0, 1000)));
    message(1, chunk(1, 'q', ""));
    EXPECT_EQ(file("qv000008.png"), gapped);
}

TEST_F(ScreenshotTransfer, OneRequestTakesOneImageHoweverManyAnnouncesComeForIt) {
    ASSERT_EQ(requested(0), 7);
    const std::string bytes = image(3000);
    const std::string announce = "G3000 " + md5Of(bytes) + " qv000007.png";
    message(0, announce);
    chunks(0, bytes, {0});
    for (int i = 0; i < 2000; ++i) {
        char name[16];
        snprintf(name, sizeof name, "x%07d.png", i);
        message(0, "G1000 " + md5Of(bytes) + " " + name);
    }
    message(0, "G2999 " + md5Of(bytes) + " qv000007.png");  // the same name at another size
    int files = 0;
    if (DIR* d = opendir((home + "/svss").c_str())) {
        while (struct dirent* e = readdir(d)) files += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(files, 2) << "the index and the request's page";
    EXPECT_FALSE(exists("x0000000.htm"));

    // The same image announced again restarts it, and it lands.
    message(0, announce);
    chunks(0, bytes, {0, 1, 0, 1, 2});
    EXPECT_EQ(file("qv000007.png"), bytes);
    EXPECT_EQ(file("qv000007.htm"), "<p> <img src=qv000007.png>\r\n");
}

TEST_F(ScreenshotTransfer, TheCommandGetsTheImageAsArgumentZeroAndNoDescriptorAboveTwo) {
    commandGetsImageAndStandardDescriptorsOnly();
}

TEST_F(ScreenshotTransfer, WithoutProcTheCommandStillInheritsNoDescriptorAboveTwo) {
    faults::arm(faults::OPEN, "/proc/self/fd");
    commandGetsImageAndStandardDescriptorsOnly();
    EXPECT_GT(faults::fired(), 0) << "the listing was asked for and failed";
    faults::disarm();
}

}  // namespace
