/*
 * Puts players in slots, calls requestScreenshot() or the qv_sv_GetSs command, and checks what is
 * left behind: the page and index line, the counters in qvsv.dat, the console text and the request
 * sent to the client. The fixture's clock moves only when a test sets it, since the request limits
 * depend on it to the millisecond. A player must be in his slot before he is asked; requests()
 * then parses what was sent.
 */
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "admin/screenshots.h"
#include "admin_command_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The fields of an 'I' request text.
struct Request {
    int slot = -1;
    int delay = -1;
    unsigned long token = 0;
    long serial = -1;
    int width = 0, height = 0, xpct = 0, ypct = 0, srate = 0;
};

class Screenshots : public AdminCommandTest {
protected:
    void SetUp() override {
        AdminCommandTest::SetUp();
        base = testctl::localTime(2026, 6, 1, 12, 0, 0);
        at(0);
        sv.qv_sv_SsNext = 41;
    }
    // The clock at a number of milliseconds after the test's start.
    void at(long ms) { testctl::setClock(base + ms / 1000, (ms % 1000) * 1000); }

    // Connected a moment ago: the slot reset puts its request times exactly
    // ten minutes back, still inside the window at the same millisecond.
    void connected(int slot, const std::string& name, int state = SLOT_OK, const std::string& guid = "?") {
        // With now at 1000 the slot is reset at 999, so its request times are 600001 ms old when
        // the request comes, one past the ten-minute window.
        at(now - 1);
        player(slot, name, state, guid);
        at(now);
    }

    // Takes the texts sent since the last call, so calling it after each request yields just that
    // one.
    std::vector<Request> requests() {
        std::vector<Request> out;
        for (const auto& t : texts()) {
            Request r;
            r.slot = t.first;
            int used = 0;
            // %n stores how many characters were read and is not counted in the result, hence 8
            // for nine arguments. If an earlier field fails, used stays 0 and the length check
            // below fails too.
            EXPECT_EQ(sscanf(t.second.c_str(), "I%d %lu %ld %d %d %d %d %d%n", &r.delay, &r.token, &r.serial, &r.width,
                             &r.height, &r.xpct, &r.ypct, &r.srate, &used),
                      8)
                << t.second;
            EXPECT_EQ((size_t)used, t.second.size()) << t.second;
            out.push_back(r);
        }
        return out;
    }

    std::string ss(const std::string& name) const { return dir + "/svss/" + name; }

    time_t base = 0;
    // Milliseconds after base; at 1000 the index shows 12:00:01.
    long now = 1000;
};

TEST_F(Screenshots, TheDirectoryEndsInOneSlash) {
    struct Case {
        const char* path;
        // A std::string because an empty setting falls back to svss under this test's temporary
        // directory. The other paths gain a slash just when they lack one.
        std::string dir;
    } cases[] = {{"", dir + "/svss/"}, {"/data/shots", "/data/shots/"}, {"/data/shots/", "/data/shots/"}, {"s", "s/"}};
    for (const Case& c : cases) {
        trf(sv.qv_sv_SsPath, sizeof sv.qv_sv_SsPath, "%s", c.path);
        EXPECT_EQ(std::string(screenshotDir()), c.dir) << c.path;
    }
}

TEST_F(Screenshots, AGrantedRequestWritesItsPagesAndSerialAndAsksTheClient) {
    connected(2, "A&B <x> \"q\"", SLOT_OK, "0123456789abcdef0123456789abcdef");
    sv.slots[2].osLetter = 'w';
    connected(5, "Plain Name", SLOT_INIT);
    // The log counter shares qvsv.dat with the serial, so a write for a screenshot must carry it
    // along unchanged.
    sv.qv_sv_LogNext = 17;

    EXPECT_EQ(requestScreenshot(game, 2), 41);
    EXPECT_EQ(requestScreenshot(game, 5), 42);
    EXPECT_TRUE(engine.console.empty());

    EXPECT_EQ(readFile(ss("qv000041.htm")), "<p> Screenshot was not returned by Client.\r\n");
    EXPECT_EQ(readFile(ss("qv000042.htm")), "<p> Screenshot was not returned by Client.\r\n");
    // Lines are added in the order of the requests. The letter w appears as W, a slot without one
    // shows a blank, and the short GUID is padded to the 32 columns of a full one.
    EXPECT_EQ(readFile(ss("qvsvss.htm")),
              "<p> <a href=qv000041.htm target=_blank>000041</a> \"A&amp;B &lt;x&gt; &quot;q&quot;\" (W) "
              "GUID=0123456789abcdef0123456789abcdef(-) [2026.06.01 12:00:01]\r\n"
              "<p> <a href=qv000042.htm target=_blank>000042</a> \"Plain Name\" ( ) "
              "GUID=?                               (-) [2026.06.01 12:00:01]\r\n");
    EXPECT_EQ(readFile(dir + "/qvsv.dat"), "qv_sv_ssnext 43\r\nqv_sv_lognext 17\n\n");
    EXPECT_EQ(sv.qv_sv_SsNext, 43);

    std::vector<Request> sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].slot, 2);
    EXPECT_EQ(sent[1].slot, 5);
    for (const Request& r : sent) {
        EXPECT_EQ(r.delay, 0);
        EXPECT_EQ(r.serial, r.slot == 2 ? 41 : 42);
        EXPECT_EQ(r.width, 320);
        EXPECT_EQ(r.height, 240);
        EXPECT_EQ(r.xpct, 50);
        EXPECT_EQ(r.ypct, 50);
        EXPECT_EQ(r.srate, 1);
    }
}

TEST_F(Screenshots, TheRequestCarriesTheSettingsInOrder) {
    connected(0, "Alpha");
    // Each setting gets a different number, so two fields in swapped places would fail.
    sv.qv_sv_SsDelay = 7;
    sv.qv_sv_SsWidth = 640;
    sv.qv_sv_SsHeight = 480;
    sv.qv_sv_SsXpct = 25;
    sv.qv_sv_SsYpct = 75;
    sv.qv_sv_SsSrate = 2;
    requestScreenshot(game, 0);
    std::vector<Request> sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].delay, 7);
    EXPECT_EQ(sent[0].serial, 41);
    EXPECT_EQ(sent[0].width, 640);
    EXPECT_EQ(sent[0].height, 480);
    EXPECT_EQ(sent[0].xpct, 25);
    EXPECT_EQ(sent[0].ypct, 75);
    EXPECT_EQ(sent[0].srate, 2);
}

TEST_F(Screenshots, TheTokenHasAnEvenTensDigitBeforeItIsBoundToThePlayer) {
    unsigned long first = 0;
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        now += 600001;
        connected(i % QV_SLOTS, "P");
        ASSERT_GT(requestScreenshot(game, i % QV_SLOTS), 0);
        std::vector<Request> sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        // Repeating the XOR with the slot's word gives back the number before it was bound. 4127
        // would pass, as 4127 / 10 is 412 and even; 4137 would not, as 413 is odd.
        uint32_t raw = (uint32_t)sent[0].token ^ sv.slots[i % QV_SLOTS].initWords[2];
        EXPECT_EQ(raw / 10 % 2, 0u) << raw;
        if (i == 0) first = raw;
        differs = differs || raw != first;
    }
    EXPECT_TRUE(differs) << "a fresh random word for each request";
}

// A next serial outside the window starts again at the floor: with 5 to 7, both 0 and 50 give 5. A
// ceiling below the floor, as in 9 to 3, gives the floor each time.
TEST_F(Screenshots, SerialsRunThroughTheirWindowAndStartAgain) {
    struct Case {
        int floor, ceiling, next;
        std::vector<int> serials;
    } cases[] = {
        {5, 7, 0, {5, 6, 7, 5, 6}},
        {5, 7, 6, {6, 7, 5}},
        {5, 7, 50, {5, 6}},
        {7, 7, 7, {7, 7, 7}},
        {9, 3, 4, {9, 9}},
        {999998, 999999, 999999, {999999, 999998}},
    };
    for (const Case& c : cases) {
        sv.qv_sv_SsFloor = c.floor;
        sv.qv_sv_SsCeiling = c.ceiling;
        sv.qv_sv_SsNext = c.next;
        std::vector<int> got;
        ino_t dat = 0;
        for (size_t i = 0; i < c.serials.size(); ++i) {
            // The clock stands still here, so each request needs a newly reset slot to stay clear
            // of the 30-second limit.
            connected((int)i, "P");
            got.push_back(requestScreenshot(game, (int)i));
            struct stat st;
            ASSERT_EQ(stat((dir + "/qvsv.dat").c_str(), &st), 0);
            if (i == 0) dat = st.st_ino;
            EXPECT_EQ(st.st_ino, dat) << "qvsv.dat is written over in place, not made anew";
        }
        EXPECT_EQ(got, c.serials) << c.floor << ".." << c.ceiling << " from " << c.next;
        // Whole: a shorter serial than the last one leaves nothing of it behind.
        char expect[64];
        // The saved number is the last serial plus one, not yet wrapped: with 7 to 7 the file
        // holds 8 though the next request gets 7 again. The last case stores 1000000 and then the
        // shorter 999999.
        snprintf(expect, sizeof expect, "qv_sv_ssnext %d\r\nqv_sv_lognext %d\n\n", c.serials.back() + 1,
                 (int)sv.qv_sv_LogNext);
        EXPECT_EQ(readFile(dir + "/qvsv.dat"), expect);
        std::vector<Request> sent = requests();
        ASSERT_EQ(sent.size(), c.serials.size());
        for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].serial, c.serials[i]);
    }
}

TEST_F(Screenshots, APlayerCanBeAskedInTheMillisecondHeIsFirstSeen) {
    // Unlike in connected(), the clock does not move between the reset and the request, so the
    // stored times are exactly 600000 ms old. Real requests of that age still count against the
    // limit; those left by a reset must not block the player.
    at(now);
    player(3, "Fresh", SLOT_OK, "?");
    EXPECT_EQ(requestScreenshot(game, 3), 41);
    EXPECT_EQ(requests().size(), 1u);
}

// Three requests in any ten minutes, none within 30 seconds of another.
TEST_F(Screenshots, RateLimitsCountTheThreeLatestRequests) {
    const std::string tooSoon =
        "Screenshot Request Ignored ... Less than 30 seconds have passed since last request.";
    const std::string tooMany =
        "Screenshot Request Ignored (Slot #4) ... There have been 3 requests during the past 10 minutes.";
    connected(3, "Delta");
    // Times count from now, not from the step before. Grants at 0, 30000 and 60000 fill the
    // window, and they leave it at 600001, 630001 and 660001. A refusal is not stored as a
    // request: 30000 is granted one millisecond after the refusal at 29999.
    struct Step {
        long ms;
        bool granted;
        std::string message;
    } steps[] = {
        {0, true, ""},
        {29999, false, tooSoon},
        {30000, true, ""},
        {60000, true, ""},
        {90000, false, tooMany},
        {600000, false, tooMany},  // the first is exactly ten minutes old
        {600001, true, ""},
        {630001, true, ""},
        {660001, true, ""},
        // The one stored time that left the window was the oldest: only
        // replacing that one keeps the three latest.
        {690001, false, tooMany},
        {690002, false, tooMany},
        {1200001, false, tooMany},
        {1200002, true, ""},
    };
    int serial = 41;
    for (const Step& s : steps) {
        at(now + s.ms);
        engine.console.clear();
        std::string index = readFile(ss("qvsvss.htm"));
        int got = requestScreenshot(game, 3);
        EXPECT_EQ(got, s.granted ? serial : 0) << s.ms;
        EXPECT_EQ(engine.console, s.granted ? Lines{} : Lines{s.message}) << s.ms;
        EXPECT_EQ(requests().size(), s.granted ? 1u : 0u) << s.ms;
        if (s.granted) ++serial;
        EXPECT_EQ(sv.qv_sv_SsNext, serial) << s.ms;
        if (!s.granted) {
            EXPECT_EQ(readFile(ss("qvsvss.htm")), index) << s.ms;
        }
    }
}

TEST_F(Screenshots, FilesThatCannotBeOpenedAreSkippedAndTheRequestStillGoes) {
    // The parent directory is missing too, so neither the page nor the index can be opened.
    trf(sv.qv_sv_SsPath, sizeof sv.qv_sv_SsPath, "%s/missing/dir", dir.c_str());
    connected(0, "Alpha");
    EXPECT_EQ(requestScreenshot(game, 0), 41);
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(sv.qv_sv_SsNext, 42);
}

// Numbers count from 1, so 3 means slot 2, and reading stops at the first character that is not a
// digit, as in 1-. A quoted word matches part of a name, whatever its case; an empty one, like no
// argument, takes everyone who can be asked.
TEST_F(Screenshots, GetSsChoosesPlayersByNumberOrQuotedNamePart) {
    struct Case {
        const char* line;
        std::vector<int> slots;
    } cases[] = {
        {"qv_sv_GetSs", {0, 1, 2, 6}},
        {"qv_sv_GetSs \"\"", {0, 1, 2, 6}},
        {"qv_sv_GetSs 3", {2}},
        {"qv_sv_GetSs 1-", {0}},
        {"qv_sv_GetSs 7 extra", {6}},
        {"qv_sv_GetSs 4", {}},  // a spectator
        {"qv_sv_GetSs 5", {}},  // a bot
        {"qv_sv_GetSs 0", {}},
        {"qv_sv_GetSs abc", {}},
        {"qv_sv_GetSs \"REDFOX\"", {0}},  // colour codes ignored
        {"qv_sv_GetSs \"red\"", {0, 6}},
        {"qv_sv_GetSs \"red fox\"", {}},
        {"qv_sv_GetSs \"blue heron\" 3", {1}},
        {"qv_sv_GetSs \"heron", {1}},
        {"qv_sv_GetSs \"3\"", {}},  // quoted: a name part
    };
    for (const Case& c : cases) {
        now += 600001;
        connected(0, "^1Red^7Fox");
        connected(1, "Blue Heron", SLOT_INIT);
        connected(2, "GreenOwl", SLOT_UPDT);
        connected(3, "Specky", SLOT_SPEC);
        connected(4, "BotBob", SLOT_SBOT);
        connected(6, "redneck");
        sv.qv_sv_SsNext = 10;
        Lines expect;
        int serial = 10;
        for (int s : c.slots) {
            char line[128];
            snprintf(line, sizeof line, "Screenshot %06d Requested from %-2d %s", serial++, s + 1, sv.slots[s].name);
            expect.push_back(line);
        }
        size_t n = c.slots.size();
        expect.push_back(std::to_string(n) + " Screenshot" + (n == 1 ? "" : "s") + " Requested");
        EXPECT_EQ(run(c.line), expect) << c.line;
        std::vector<int> asked;
        for (const Request& r : requests()) asked.push_back(r.slot);
        EXPECT_EQ(asked, c.slots) << c.line;
    }
}

TEST_F(Screenshots, GetSsCountsOnlyGrantedRequests) {
    connected(0, "Alpha");
    connected(1, "Bravo");
    // Takes serial 41 and starts Bravo's 30 seconds, so the command that follows grants Alpha 42,
    // refuses Bravo and counts one.
    requestScreenshot(game, 1);
    requests();
    EXPECT_EQ(run("qv_sv_GetSs"),
              (Lines{"Screenshot 000042 Requested from 1  Alpha",
                     "Screenshot Request Ignored ... Less than 30 seconds have passed since last request.",
                     "1 Screenshot Requested"}));
}

}  // namespace
