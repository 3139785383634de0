/*
 * Feeds violation codes to sv_handleViolation and checks what each leaves behind: the return
 * value, the console line, the two logs, the drop text, the ban record and the scrambled report to
 * the ban server. The fixture seats one target player and one bystander in a fresh state, and the
 * helpers build the exact texts to compare. Time moves only through the fixture's clock, so a test
 * that sends several codes must step past the 30 second throttle or seat the target anew. Records
 * pile up until they are cleared, so checks for absence hold only since the last clearing. The
 * later tests set the hold and suspension flags directly, and the last one reaches them through a
 * pattern table and a console command.
 */
#include <string.h>

#include "base/clock.h"
#include "supervision/violation_codes.h"
#include "supervision/violations.h"
#include "admin/command_processor.h"
#include "updates/pattern_table.h"
#include "violation_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The target's usual GUID. It is also the key under which the tests look for his ban record, so it
// must differ from the GUIDs of the other seated players.
const char kGuid[] = "0123456789abcdef0123456789abcdef";
const int kSlot = 2;  // shown as slot #3

// Slot 0 holds a bystander, so messages sent to everyone can be told from those sent to the target
// alone.
class Violations : public ViolationTest {
protected:
    // The base must run first: it destroys and rebuilds sv, which would wipe any player seated
    // before it.
    void SetUp() override {
        ViolationTest::SetUp();
        player(0, "Other", "ffffffffffffffffffffffffffffffff", "10.0.0.1:27960", SLOT_OK);
        target();
    }
    // Seats the target again, with another address, state or GUID if wanted. The guidStatus of "-"
    // is what appears as "(-)" after the GUID in the violation line, so line() depends on it.
    void target(const char* address = "10.0.0.3:27960", int state = SLOT_OK, const char* guidText = kGuid) {
        player(kSlot, "Target", guidText, address, state);
        trf(sv.slots[kSlot].guidStatus, sizeof sv.slots[kSlot].guidStatus, "%s", "-");
    }
    // The violation line as it stands on the console and in the log.
    static std::string line(const char* name, int code, const std::string& text, const char* guidText = kGuid,
                            const char* address = "10.0.0.3:27960") {
        // The name brings its own trailing space, so "(BADNAME) " and 111 give "VIOLATION
        // (BADNAME) #111: Target (slot #3) ...". An empty text leaves two spaces before the
        // bracket, which the comparisons expect.
        return std::string("VIOLATION ") + name + "#" + std::to_string(code) + ": Target (slot #3) " + text + " [" +
               guidText + "(-) " + address + "]";
    }
    // The expected drop text. Only 1 takes the singular: 0 gives "for 0 minutes", the form used
    // for kicks that leave no ban record.
    static std::string drop(int minutes, const std::string& reason) {
        return "2 You have been kicked via Quorvane (for " + std::to_string(minutes) + " minute" +
               (minutes == 1 ? "" : "s") + ") ... " + reason;
    }
    // Picks the violation lines out of the console by their first ten characters, so notices about
    // ignored or suspended kicks don't disturb the exact comparisons.
    Lines violationLines() const {
        Lines out;
        for (const auto& l : engine.console)
            if (l.compare(0, 10, "VIOLATION ") == 0) out.push_back(l);
        return out;
    }
    // True if anyone was dropped since the records were last cleared; call later() first when an
    // earlier step may have kicked.
    bool kicked() const { return !dropTexts().empty(); }
    // Moves the clock on and forgets what was sent and called so far.
    void later(long ms) {
        // The queue is flushed before the records are cleared. In the other order, a report still
        // waiting from an earlier step would stay in engine.sent and be counted in the next check.
        testctl::advanceMs(ms);
        banDatagrams();
        engine.clearRecords();
    }
};

// One row of the code table. The minutes have three meanings: -1 is no kick, 0 a kick without a
// ban record, and more than 0 a kick with a ban of that length. Reporting is independent of
// kicking: 950 is reported without a kick, 111 kicked without a report.
struct CodeCase {
    int code;
    const char* text;  // NULL: no format, the code's default text
    std::string name;
    const char* log;   // NULL: no line
    int minutes;       // -1: not kicked
    bool reported;
    int result;
};

// Here k is the configured kick length, so rows with k follow the setting while rows with 0 or -1
// ignore it. A code can stand twice with different texts, as 111 does, because the name depends on
// the code alone.
std::vector<CodeCase> everyCode(int k) {
    const char* viol = "sv_viol.log";
    const char* cheat = "sv_cheat.log";
    const char* invalid = "(INVALID VIOLATION CODE) ";
    const char* newCode = "(NEW VIOLATION CODE) ";
    std::vector<CodeCase> cases = {
        {101, QV_VT_AUTH_FAILURE, "(COMFAIL) ", viol, 0, false, 1},
        {102, NULL, "(COMFAIL) ", viol, 0, false, 1},
        {111, QV_VT_EMPTY_NAME, "(BADNAME) ", viol, k, false, 1},
        {111, QV_VT_BAD_NAME, "(BADNAME) ", viol, k, false, 1},
        {112, QV_VT_BAD_NAMES, "(BADNAMES) ", viol, k, false, 1},
        {113, QV_VT_NAME_SPAM, "(NAME SPAM) ", viol, k, false, 1},
        {114, "Protected Name: Admin", "(PROTECTED NAME) ", viol, k, false, 1},
        {115, QV_VT_DUPNAME, "(DUPNAME) ", viol, k, false, 1},
        {118, QV_VT_UPDATE_TIMEOUT, "(UPDATE TIMEOUT) ", viol, k, false, 1},
        {121, QV_VT_LOWSCORE, "(LOWSCORE) ", viol, k, false, 1},
        {131, QV_VT_NOT_RESPONDING, "(COMFAIL) ", viol, -1, false, 0},
        {132, "Too Many Session Restarts (4)", "(COMFAIL) ", viol, 0, false, 1},
        {133, QV_VT_INIT_FAILURE, "(COMFAIL) ", viol, 0, false, 1},
        {141, "This QV Server Requires (A3 C1.072) - linux", "(AUTO-UPDATE FAILURE) ", viol, 0, false, 1},
        {151, NULL, "(CORRUPT CLIENT SETTINGS) ", viol, 0, false, 1},
        {161, NULL, "(SPEC SCORE) ", viol, k, false, 1},
        {9001, "Cvar cl_maxpackets = 500", "(CVAR) ", viol, k, false, 1},
        {9002, "MD5Tool Mismatch: pak0.pk3", "(MD5TOOL) ", viol, k, false, 1},
        {103, NULL, invalid, viol, k, false, 1},
        {120, NULL, invalid, viol, k, false, 1},
        {9003, NULL, invalid, viol, k, false, 1},
        {9899, NULL, invalid, viol, k, false, 1},
        {0, "Positive Violation: V0", invalid, viol, k, false, 1},
        {-5, NULL, invalid, viol, k, false, 1},
        {-950, NULL, invalid, viol, k, false, 1},
        {-10000, NULL, newCode, viol, k, false, 1},
        {-20000, NULL, newCode, viol, k, false, 1},
        {10000, NULL, "(QV INTEGRITY) ", viol, -1, false, 0},
        {10001, NULL, "(QV INTEGRITY) ", cheat, -1, false, 0},
        {10006, QV_VT_INTEGRITY_CHECK, "(QV INTEGRITY) ", cheat, -1, false, 0},
        {10007, NULL, "(QV INTEGRITY) ", cheat, -1, false, 0},
        {10012, NULL, "(QV INTEGRITY) ", cheat, -1, false, 0},
        {19899, NULL, "(QV INTEGRITY) ", cheat, -1, false, 0},
        {20001, NULL, "(GAME INTEGRITY) ", cheat, -1, false, 0},
        {20003, NULL, "(GAME INTEGRITY) ", cheat, 0, false, 1},
        {20004, NULL, "(GAME INTEGRITY) ", cheat, k, false, 1},
        {20005, NULL, "(GAME INTEGRITY) ", cheat, -1, false, 0},
        {20006, NULL, "(GAME INTEGRITY) ", cheat, k, false, 1},
        {30001, NULL, newCode, cheat, k, false, 1},
        {40001, NULL, newCode, cheat, k, false, 1},
        {950, NULL, "", NULL, -1, true, 1},
        {1999, NULL, "", NULL, -1, true, 1},
        {9999, NULL, "", NULL, -1, true, 1},
        {50933, NULL, "", NULL, -1, true, 1},
    };
    // These codes leave no trace at all: no line, no log entry, no kick, no report, and a result
    // of 0.
    for (int code : {10002, 10004, 10008, 10009, 10010, 10011, 20000})
        cases.push_back({code, NULL, "", NULL, -1, false, 0});
    const char* cheatNames[] = {"(AIMBOT) ",   "(WALLHACK) ", "(MULTIHACK) ", "(GAMEHACK) ", "(VIDEO DRIVER HACK) ",
                                "(SPEEDHACK) ", "(AUTOFIRE) ", "(GAME HOOK) ", "(QV HACK) "};
    // Runs from 50033 to 200033. The nine names cover classes 5 to 13, so n = 13 takes index 8,
    // "(QV HACK) ". From 14 on the name is the one for new codes, yet the kick and the report stay
    // the same.
    for (int n = 5; n <= 20; ++n)
        cases.push_back({n * 10000 + 33, NULL, n <= 13 ? cheatNames[n - 5] : newCode, cheat, k, true, 1});
    return cases;
}

TEST_F(Violations, EveryCodeGivesItsLineLogTextAndKick) {
    const int k = 7;
    // Differs from the 2 minutes the other tests see without setting anything, so a kick length
    // that ignored the setting would show up here.
    sv.qv_sv_KickLen = k;
    registerLink();
    for (const CodeCase& c : everyCode(k)) {
        SCOPED_TRACE(c.code);
        // Each row must start clean, since the clock stands still in this loop. Seating the target
        // again gives him a fresh throttle window and report mark; otherwise 1999 would be refused
        // after 950. Setting banSeq to 0 makes every expected report carry the number 0.
        banListEmpty();
        removeLogs();
        target();
        sv.banSeq = 0;
        engine.clearRecords();

        int result = c.text ? sv_handleViolation(game, kSlot, c.code, "%s", c.text)
                            : sv_handleViolation(game, kSlot, c.code, NULL);
        EXPECT_EQ(result, c.result);
        // Without a format the kick reason falls back to a default such as "Violation (COMFAIL)
        // #102", while the violation line keeps an empty text.
        std::string reason = c.text ? c.text : "Violation " + c.name + "#" + std::to_string(c.code);
        Lines expected = c.log ? Lines{line(c.name.c_str(), c.code, c.text ? c.text : "")} : Lines{};
        EXPECT_EQ(violationLines(), expected);
        EXPECT_EQ(logLines("sv_viol.log"), c.log && !strcmp(c.log, "sv_viol.log") ? expected : Lines{});
        EXPECT_EQ(logLines("sv_cheat.log"), c.log && !strcmp(c.log, "sv_cheat.log") ? expected : Lines{});
        EXPECT_EQ(dropTexts(), c.minutes >= 0 ? Lines{drop(c.minutes, reason)} : Lines{});
        int e = banFind(kGuid);
        // Both -1 and 0 minutes must leave no record, so both are expected as -1 here.
        EXPECT_EQ(e >= 0 ? ban(e).minutes : -1, c.minutes > 0 ? c.minutes : -1);
        // The fields are the sequence number, code, GUID, address and quoted name. The terminator
        // is part of the datagram and is added as a one-character string, because appending the
        // literal "\0" would add nothing.
        std::string report = std::string("VBanServ357afe12 0 ") + std::to_string(c.code) + " " + kGuid +
                             " 10.0.0.3:27960 \"Target\"" + std::string(1, '\0');
        Lines reports;
        for (const auto& d : banDatagrams()) reports.push_back(unscrambled(d));
        EXPECT_EQ(reports, c.reported ? Lines{report} : Lines{});
    }
}

TEST_F(Violations, Code151IsIgnoredWhileExtendedCharactersAreAllowed) {
    // With this setting off, the same code is logged and kicks for 0 minutes, as its row in
    // everyCode expects.
    sv.qv_sv_extChar = 1;
    EXPECT_EQ(sv_handleViolation(game, kSlot, 151, NULL), 0);
    EXPECT_EQ(violationLines(), Lines{});
    EXPECT_EQ(dropTexts(), Lines{});
    EXPECT_EQ(sv.slots[kSlot].violationMs, 0) << "an ignored code opens no window";
}

TEST_F(Violations, ClassesAndNamesOfCodesNoCaseRaises) {
    // The class is the code divided by 10000, truncated toward zero: -19999 gives -1, but -9999
    // gives 0 and so counts as invalid rather than new. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int.
    struct {
        int code;
        int cls;
        const char* name;
    } cases[] = {
        {-19999, -1, "(NEW VIOLATION CODE) "}, {-10000, -1, "(NEW VIOLATION CODE) "},
        {-9999, 0, "(INVALID VIOLATION CODE) "},   {19999, 1, "(QV INTEGRITY) "},
        {130033, 13, "(QV HACK) "},                {140000, 14, "(NEW VIOLATION CODE) "},
        {2147483647, 214748, "(NEW VIOLATION CODE) "},
        {-2147483647 - 1, -214748, "(NEW VIOLATION CODE) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(violationClass(c.code), c.cls);
        EXPECT_STREQ(violationName(c.code), c.name);
    }
    // The accepted codes are positive with last three digits between 901 and 999. The refused ones
    // lie just outside, like 890 and 1000, or are negative: 950 qualifies, -950 does not.
    for (int code : {950, 1999, 50933, 9901}) EXPECT_TRUE(violationReportOnly(code)) << code;
    for (int code : {-950, -1999, 9001, 9002, 890, 1000}) EXPECT_FALSE(violationReportOnly(code)) << code;
}

TEST_F(Violations, TheThrottleIsPerPlayerAndSparesTheCheatClasses) {
    player(5, "Third", "cccccccccccccccccccccccccccccccc", "10.0.0.6:27960", SLOT_OK);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 115, "%s", QV_VT_DUPNAME), 1);
    later(29999);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 111, "%s", QV_VT_BAD_NAME), 0) << "within 30 s";
    EXPECT_EQ(violationLines(), Lines{});
    EXPECT_EQ(sv_handleViolation(game, 5, 111, "%s", QV_VT_BAD_NAME), 1) << "another player's window";
    later(1);
    // This is 29999 + 1 = 30000 ms after the first code. It passes only because the code refused
    // at 29999 ms did not restart the window.
    EXPECT_EQ(sv_handleViolation(game, kSlot, 111, "%s", QV_VT_BAD_NAME), 1) << "30 s after";

    // A cheat class passes within the window and opens a new one.
    later(10000);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 70033, NULL), 1);
    EXPECT_EQ(violationLines().size(), 1u);
    later(25000);
    // This comes 35 seconds after the last minor code but only 25 after 70033, so the refusal
    // shows that the cheat code started a window of its own.
    EXPECT_EQ(sv_handleViolation(game, kSlot, 121, "%s", QV_VT_LOWSCORE), 0) << "window of the class-7 code";
    EXPECT_EQ(sv_handleViolation(game, kSlot, 50033, NULL), 1);

    // A logged-only class-1 code opens one too.
    later(30000);
    // A result of 0 does not mean the code was ignored: it was logged without a kick, so the line
    // has to be checked separately from the result.
    EXPECT_EQ(sv_handleViolation(game, kSlot, 10006, "%s", QV_VT_INTEGRITY_CHECK), 0);
    EXPECT_EQ(violationLines().size(), 1u);
    later(29000);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 111, "%s", QV_VT_BAD_NAME), 0);
    EXPECT_EQ(violationLines(), Lines{});
}

TEST_F(Violations, TheServerHostIsNeverKickedAndTheOthersAreTold) {
    // The host is recognised by name in any of these letter cases, and by the loopback address
    // with a port.
    for (const char* address : {"loopback", "LocalHost", "127.0.0.1:27960"}) {
        SCOPED_TRACE(address);
        later(60000);
        target(address, SLOT_OK);
        // The result is 1 although nobody is dropped, so callers cannot take it as proof that the
        // player has gone.
        EXPECT_EQ(sv_handleViolation(game, kSlot, 111, "%s", QV_VT_BAD_NAME), 1);
        EXPECT_EQ(violationLines(), Lines{line("(BADNAME) ", 111, QV_VT_BAD_NAME, kGuid, address)});
        EXPECT_EQ(dropTexts(), Lines{});
        EXPECT_TRUE(engine.consoleHas("Kick Command Ignored (Server Host) for 3 Target"));
        const std::string told = "AKicking Disabled for Server Host Players \"Target\" (2 minutes)";
        // The notice goes to the bystander in slot 0 and to the host himself, and still names the
        // kick length he was spared.
        EXPECT_EQ(sentTexts(), (std::vector<std::pair<int, std::string>>{{0, told}, {kSlot, told}}));
        EXPECT_EQ(banList.count, 0) << "a spared host is not kept out when he comes back";
    }
    // Ten seconds after, a minor code is throttled; a cheat class is not.
    later(10000);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 111, "%s", QV_VT_BAD_NAME), 0);
    EXPECT_EQ(violationLines(), Lines{});
    registerLink();
    EXPECT_EQ(sv_handleViolation(game, kSlot, 50033, NULL), 1);
    EXPECT_EQ(violationLines().size(), 1u);
    // Sparing the host stops the kick and the ban record, not the report to the ban server.
    EXPECT_EQ(banDatagrams().size(), 1u);
    EXPECT_TRUE(engine.consoleHas("Kick Command Ignored (Server Host) for 3 Target"));
    EXPECT_EQ(banList.count, 0);
}

TEST_F(Violations, SpectatorsAndGameControlledPlayersAreNeverActedOn) {
    // Even a cheat code is dropped for these states, and no throttle window opens. Report-only
    // codes differ: a spectator is still reported for 950.
    for (int state : {SLOT_SPEC, SLOT_SBOT}) {
        target("10.0.0.3:27960", state);
        EXPECT_EQ(sv_handleViolation(game, kSlot, 50033, NULL), 0);
        EXPECT_EQ(violationLines(), Lines{});
        EXPECT_EQ(sv.slots[kSlot].violationMs, 0);
    }
}

TEST_F(Violations, TheKickHoldSparesTheNameRulesAndTheCheatClassesAndEndsAfterAnHour) {
    // Places the start of the hold ten minutes back. The subtraction is unsigned so that it wraps
    // instead of overflowing when the clock value is small or negative.
    sv.kickHoldMs = (int32_t)((uint32_t)localClockMs() - 600000u);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 118, "%s", QV_VT_UPDATE_TIMEOUT), 0);
    EXPECT_EQ(violationLines().size(), 1u) << "held, but logged";
    EXPECT_FALSE(kicked());
    // The hold is decided by code, not simply by class: 20003 still kicks while 20004 is held, and
    // 9001 kicks while 9002 is held. Code 131 never kicks, with or without a hold.
    struct {
        int code;
        bool kick;
    } cases[] = {{111, true}, {112, true}, {113, true}, {114, true}, {121, true}, {151, true}, {9001, true},
                 {20003, true}, {50033, true}, {115, false}, {101, false}, {9002, false}, {0, false},
                 {-20000, false}, {30001, false}, {20004, false}, {131, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        later(30000);
        target();
        EXPECT_EQ(sv_handleViolation(game, kSlot, c.code, NULL), c.kick ? 1 : 0);
        EXPECT_EQ(kicked(), c.kick);
    }
    // The 17 rows take 17 * 30 s = 8.5 minutes, which with the first ten makes 18.5, so the hold
    // must still stand.
    EXPECT_NE(sv.kickHoldMs, 0);
    sv.kickHoldMs = (int32_t)((uint32_t)localClockMs() - 3600001u);
    later(30000);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 118, "%s", QV_VT_UPDATE_TIMEOUT), 1);
    EXPECT_TRUE(kicked());
    // The expired hold is cleared while a violation is handled; the clock alone does not reset the
    // field.
    EXPECT_EQ(sv.kickHoldMs, 0);
}

TEST_F(Violations, SuspendedKicksPrintTheLineAndTheNoticeOnly) {
    // Without a registered link no report would go out anyway, and the check for none below would
    // prove nothing.
    registerLink();
    sv.kicksSuspended = 1;
    EXPECT_EQ(sv_handleViolation(game, kSlot, 50033, NULL), 1);
    EXPECT_EQ(violationLines(), Lines{line("(AIMBOT) ", 50033, "")});
    EXPECT_TRUE(engine.consoleHas("Kicking for new violations is temporarily disabled per QV Master Servers"));
    EXPECT_FALSE(kicked());
    EXPECT_EQ(banDatagrams(), Lines{});
    EXPECT_EQ(banList.count, 0);
    later(1000);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 131, "%s", QV_VT_NOT_RESPONDING), 0) << "logged only: before the gate";
    EXPECT_FALSE(engine.consoleHas("Kicking for new violations is temporarily disabled per QV Master Servers"));
}

TEST_F(Violations, NoFormatAndAnEmptyFormatGiveTheDefaultText) {
    EXPECT_EQ(sv_handleViolation(game, kSlot, 101, NULL), 1);
    EXPECT_EQ(violationLines(), Lines{"VIOLATION (COMFAIL) #101: Target (slot #3)  [" + std::string(kGuid) +
                                      "(-) 10.0.0.3:27960]"});
    EXPECT_EQ(dropTexts(), Lines{drop(0, "Violation (COMFAIL) #101")});
    later(30000);
    target();
    const char* empty = "";
    // An empty format is not the same as NULL: here the default text appears in the violation line
    // too, not only in the kick reason.
    EXPECT_EQ(sv_handleViolation(game, kSlot, 121, empty), 1);
    EXPECT_EQ(violationLines(), Lines{line("(LOWSCORE) ", 121, "Violation (LOWSCORE) #121")});
    EXPECT_EQ(dropTexts(), Lines{drop(2, "Violation (LOWSCORE) #121")});
}

TEST_F(Violations, PeerTextIsNeitherAFormatNorALineBreakInTheLog) {
    // Holds format directives, a line break followed by a complete false violation line, and a
    // trailing control character.
    const char* peer = "C:\\games\\%s%n%x.pk3\r\nVIOLATION (AIMBOT) #50033: forged\x01";
    EXPECT_EQ(sv_handleViolation(game, kSlot, 9002, QV_VT_MD5TOOL, peer), 1);
    std::string text = std::string("MD5Tool Mismatch: ") + peer;
    Lines log = logLines("sv_viol.log");
    ASSERT_EQ(log.size(), 1u);
    std::string blanked = text;
    // Each control byte becomes one space, so "\r\n" turns into two and the length stays the same.
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be blanked
    // as well.
    for (char& ch : blanked)
        if ((unsigned char)ch < 0x20) ch = ' ';
    EXPECT_EQ(log[0], line("(MD5TOOL) ", 9002, blanked));
    // The drop text keeps the control characters; only the log line has them replaced.
    EXPECT_EQ(dropTexts(), Lines{drop(2, text)});
}

TEST_F(Violations, TheBanRecordKeepsTheWholeTextWhileThePlayersSeeItUpToTheBar) {
    // The full text is "Cvar r_shownormals = 1|range 0 0". The player is shown the part before the
    // bar, while the ban record keeps all of it after his quoted name and address.
    EXPECT_EQ(sv_handleViolation(game, kSlot, 9001, "Cvar %s = %s|%s", "r_shownormals", "1", "range 0 0"), 1);
    EXPECT_EQ(dropTexts(), Lines{drop(2, "Cvar r_shownormals = 1")});
    int e = banFind(kGuid);
    ASSERT_GE(e, 0);
    EXPECT_EQ(ban(e).minutes, 2);
    EXPECT_EQ(banText(e), "\"Target\" \"10.0.0.3:27960\" Cvar r_shownormals = 1|range 0 0");
}

TEST_F(Violations, KicksWithoutAGuidOrMinutesMakeNoBanRecord) {
    // The first two rows lack a GUID to file the ban under, and the third has one but a kick
    // length of 0. All three still drop the player.
    struct {
        const char* guidText;
        int kickLen;
    } cases[] = {{"?", 2}, {"", 2}, {kGuid, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guidText);
        later(30000);
        banListEmpty();
        sv.qv_sv_KickLen = c.kickLen;
        target("10.0.0.3:27960", SLOT_INIT, c.guidText);
        EXPECT_EQ(sv_handleViolation(game, kSlot, 118, "%s", QV_VT_UPDATE_TIMEOUT), 1);
        EXPECT_EQ(dropTexts(), Lines{drop(c.kickLen, QV_VT_UPDATE_TIMEOUT)});
        EXPECT_EQ(banList.count, 0);
    }
    // Another player without a GUID is no "prior kick" of this one.
    EXPECT_EQ(banFind("?"), -1);
    EXPECT_EQ(banFind(""), -1);
}

TEST_F(Violations, AReportOnlyCodeIsReportedOncePerConnectionAndNeverShown) {
    EXPECT_EQ(sv_handleViolation(game, kSlot, 950, NULL), 0) << "not registered";
    EXPECT_EQ(banDatagrams(), Lines{});
    EXPECT_EQ(sv.slots[kSlot].banReported, 0);
    // A report that could not be sent must use up neither the player's one report nor a sequence
    // number; the report sent further down therefore still carries 0.
    EXPECT_EQ(sv.banSeq, 0u);

    registerLink();
    target("10.0.0.3:27960", SLOT_INIT, "?");
    EXPECT_EQ(sv_handleViolation(game, kSlot, 950, NULL), 0) << "GUID not yet known";
    EXPECT_EQ(sv.slots[kSlot].banReported, 0);
    EXPECT_EQ(sv.banSeq, 0u);

    target("10.0.0.3:27960", SLOT_SPEC);
    EXPECT_EQ(sv_handleViolation(game, kSlot, 950, NULL), 1) << "spectators are reported";
    // A different code is refused as well, so the limit counts per player and not per code.
    EXPECT_EQ(sv_handleViolation(game, kSlot, 1999, NULL), 0) << "once per connection";
    Lines sent = banDatagrams();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(unscrambled(sent[0]), std::string("VBanServ357afe12 0 950 ") + kGuid + " 10.0.0.3:27960 \"Target\"" +
                                        std::string(1, '\0'));
    EXPECT_EQ(violationLines(), Lines{});
    EXPECT_FALSE(kicked());
    EXPECT_EQ(sv.slots[kSlot].violationMs, 0) << "the throttle is not touched";

    engine.clearRecords();
    // Resetting the slot clears the report mark, which is what makes the same player count as a
    // new connection.
    resetSlot(sv.slots[kSlot]);
    target();
    EXPECT_EQ(sv_handleViolation(game, kSlot, 1999, NULL), 1) << "a new connection";
    EXPECT_EQ(banDatagrams().size(), 1u);
}

TEST_F(Violations, ASlotOutsideTheTableIsNoPlayer) {
    // The two calls cover both ends, -1 and one past the last slot, and both routes, an ordinary
    // code and a report-only one. Each must check the slot before indexing the table.
    EXPECT_EQ(sv_handleViolation(game, -1, 111, NULL), 0);
    EXPECT_EQ(sv_handleViolation(game, QV_SLOTS, 950, NULL), 0);
    EXPECT_TRUE(engine.console.empty());
}

}  // namespace

namespace {

// The pattern file's special records reach the violations through the two flags.
TEST_F(Violations, APatternFileSuspendsKicksUntilTheCommandAndATechnicalRecordHoldsMinorOnes) {
    // The string is passed as a writable buffer and must outlive the call. This record suspends
    // all kicks, even for a cheat class, until the command lifts it.
    std::string file = "<p> ! 20000 5 1 150\r\n";
    rebuildPatternTable(game, &file[0], localClockMs());
    EXPECT_EQ(sv_handleViolation(game, kSlot, 50033, NULL), 1);
    EXPECT_TRUE(engine.consoleHas("Kicking for new violations is temporarily disabled per QV Master Servers"));
    EXPECT_FALSE(kicked());
    later(1000);
    char enable[] = "QV_SV_ENABLEKICKS";
    sv_processCmd(game, (int)strlen(enable), enable, 0);
    EXPECT_TRUE(engine.consoleHas("qv_sv_enablekicks: Kicking for violations is now enabled"));
    char again[] = "QV_SV_ENABLEKICKS";
    sv_processCmd(game, (int)strlen(again), again, 0);
    EXPECT_TRUE(engine.consoleHas("qv_sv_enablekicks: Kicking for violations was already enabled"));
    // Only a second has passed since the first 50033, but the cheat classes are exempt from the
    // throttle, so this one can show that kicks work again.
    EXPECT_EQ(sv_handleViolation(game, kSlot, 50033, NULL), 1);
    EXPECT_TRUE(kicked());

    later(30000);
    target();
    file = "<p> t 5 0 1 0\r\n";
    rebuildPatternTable(game, &file[0], localClockMs());
    EXPECT_EQ(sv_handleViolation(game, kSlot, 118, "%s", QV_VT_UPDATE_TIMEOUT), 0);
    EXPECT_FALSE(kicked()) << "a minor violation within the hour";
    // One millisecond more than the hour, counted from the clock value given to
    // rebuildPatternTable, so the hold has run out.
    later(3600001);
    target();
    EXPECT_EQ(sv_handleViolation(game, kSlot, 118, "%s", QV_VT_UPDATE_TIMEOUT), 1);
    EXPECT_TRUE(kicked());
}

}  // namespace
